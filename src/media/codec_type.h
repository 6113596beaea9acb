// Classifier of a stored H.264 frame (start-code form, RFC 6184 NAL headers).
// Pure function; any thread.
#pragma once
#include <cstdint>

#include "common/byte_order.h"

namespace vyx {

inline constexpr std::uint8_t kStartCode[4] = {0x00, 0x00, 0x00, 0x01};

// Codec numbers: what getCodecType() reports for an H.264 byte stream, and
// the decoding library's identifier of H.264 that m_codec_type starts with.
inline constexpr int kCodecTypeH264Stream = 2;
inline constexpr int kCodecIdH264 = 28;

// Returns -1 and leaves *key untouched unless `data` begins with the start
// code 00 00 00 01. Otherwise sets *key to 1 when the first NAL unit's header
// byte masked with 0x1E is 6 (NAL type 6, SEI, or 7, sequence parameter set),
// else 0, and returns 2. `key` may be null.
int getCodecType(ByteView data, std::uint8_t* key);

// Whether an RTP packet (12-byte header, then the payload) starts a decodable
// frame: its payload is a sequence parameter set (NAL type 7), or a STAP-A
// aggregation packet (type 24) one of whose units is one. The aggregated
// units are walked bounds-checked: a size field that is cut off, 0 or runs
// past the packet ends the walk.
bool startsWithSps(ByteView rtpPacket);

}  // namespace vyx
