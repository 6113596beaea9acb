#include "media/codec_type.h"

namespace vyx {

int getCodecType(ByteView data, std::uint8_t* key) {
  if (!data.has(0, 4) || data.be32(0) != 0x00000001u) return -1;
  // A frame of only a start code has no header byte: u8() reads 0, not a key.
  if (key) *key = (data.u8(4) & 0x1E) == 6 ? 1 : 0;
  return kCodecTypeH264Stream;
}

}  // namespace vyx
