#include "media/codec_type.h"

namespace vyx {

int getCodecType(ByteView data, std::uint8_t* key) {
  if (!data.has(0, 4) || data.be32(0) != 0x00000001u) return -1;
  // A frame of only a start code has no header byte: u8() reads 0, not a key.
  if (key) *key = (data.u8(4) & 0x1E) == 6 ? 1 : 0;
  return kCodecTypeH264Stream;
}

bool startsWithSps(ByteView rtpPacket) {
  constexpr std::size_t kRtpHeader = 12;
  constexpr int kNalSps = 7, kNalStapA = 24;
  if (!rtpPacket.has(kRtpHeader, 1)) return false;
  const int type = rtpPacket.u8(kRtpHeader) & 0x1F;
  if (type == kNalSps) return true;
  if (type != kNalStapA) return false;
  // RFC 6184 STAP-A: after the payload header, units of a 16-bit big-endian
  // size and the unit itself.
  for (std::size_t off = kRtpHeader + 1; rtpPacket.has(off, 2);) {
    const std::size_t n = rtpPacket.be16(off);
    if (n == 0 || !rtpPacket.has(off + 2, n)) return false;
    if ((rtpPacket.u8(off + 2) & 0x1F) == kNalSps) return true;
    off += 2 + n;
  }
  return false;
}

}  // namespace vyx
