/*
 * Finds where the next interleaved frame or RTSP reply starts in the held bytes, and reads an
 * interleaved frame's head. The caller drops or skips bytes by findStreamUnit's offset, then at a
 * '$' unit calls readInterleavedHead. readInterleavedHead reads bytes 1 to 3 and relies on the
 * caller that byte 0 is '$'.
 */
#include "session/stream_unit.h"

#include <cstring>

namespace vyx {
namespace {

constexpr char kRtsp[] = "RTSP";
constexpr std::size_t kRtspLen = 4;

// True when the bytes from `at` to the end may still grow into a unit start.
bool maybeUnitPrefix(const std::uint8_t* at, std::size_t n) {
  if (n == 0) return false;
  if (at[0] == '$') return n == 1;
  return n < kRtspLen && std::memcmp(at, kRtsp, n) == 0;
}

}  // namespace

StreamUnitStart findStreamUnit(ByteView bytes) {
  const std::uint8_t* p = bytes.data();
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] == '$') {
      if (i + 1 < n && p[i + 1] <= kInterleavedLast) return {StreamUnitStart::Kind::Interleaved, i};
    } else if (p[i] == 'R') {
      if (n - i >= kRtspLen && std::memcmp(p + i, kRtsp, kRtspLen) == 0)
        return {StreamUnitStart::Kind::Reply, i};
    } else {
      continue;
    }
    // Reached only for a '$' or 'R' that did not start a unit. For "xxRT", i=2 ends here with None
    // and offset 2, so "RT" is kept until more bytes arrive.
    if (maybeUnitPrefix(p + i, n - i)) return {StreamUnitStart::Kind::None, i};
  }
  return {StreamUnitStart::Kind::None, n};
}

InterleavedFrame readInterleavedHead(ByteView bytes) {
  InterleavedFrame f;
  if (!bytes.has(0, kInterleavedHead)) return f;
  f.channel = bytes.u8(1);
  f.length = bytes.be16(2);
  // The earlier has() check makes size at least 4, so this cannot wrap. A length of 1500 is
  // complete once 1504 bytes are held.
  f.complete = bytes.size() - kInterleavedHead >= f.length;
  return f;
}

}  // namespace vyx
