// Framing of what a DVR sends on a channel connection: interleaved frames
// ("$", channel byte, 16-bit big-endian length, payload; RFC 2326 10.12) and
// RTSP replies ("RTSP", a head ending in CR LF CR LF, then Content-Length
// body bytes) follow each other in any order. Pure functions over a bounded
// view of the held bytes: any thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/byte_order.h"

namespace vyx {

// Interleaved channel bytes: 0 video RTP, 1 video RTCP, 2 and 3 the audio pair.
inline constexpr std::uint8_t kInterleavedVideo = 0;
inline constexpr std::uint8_t kInterleavedRtcp = 1;
inline constexpr std::uint8_t kInterleavedLast = 3;
inline constexpr std::size_t kInterleavedHead = 4;

struct StreamUnitStart {
  enum class Kind { None, Interleaved, Reply };
  Kind kind = Kind::None;
  // Kind None: how many leading bytes can be dropped (all of them but a tail
  // that may still become the start of a unit: "$", "R", "RT", "RTS").
  // Otherwise: bytes before the unit's first byte.
  std::size_t offset = 0;
};

// The next unit start: "RTSP", or "$" followed by a channel byte of 0 to 3.
StreamUnitStart findStreamUnit(ByteView bytes);

// An interleaved frame whose head starts `bytes`.
struct InterleavedFrame {
  std::uint8_t channel = 0;
  std::size_t length = 0;  // payload bytes after the 4-byte head
  bool complete = false;   // head and payload are all held
};
InterleavedFrame readInterleavedHead(ByteView bytes);

}  // namespace vyx
