#include "media/frame_kind.h"

namespace vyx {
namespace {

constexpr int kNalIdr = 5;
constexpr int kNalSps = 7;

// Offset of the NAL header after the start code (00 00 01, with any number
// of zeros before it) found at or after `from`; frame.size() when none.
std::size_t nextUnit(ByteView frame, std::size_t from) {
  const std::size_t n = frame.size();
  for (std::size_t i = from; i + 2 < n; ++i) {
    if (frame.u8(i) != 0 || frame.u8(i + 1) != 0) continue;
    if (frame.u8(i + 2) == 1) return i + 3;
  }
  return n;
}

}  // namespace

FrameKind frameKind(ByteView frame) {
  FrameKind kind;
  bool sps = false;
  for (std::size_t at = nextUnit(frame, 0); at < frame.size(); at = nextUnit(frame, at + 1)) {
    const std::uint8_t header = frame.u8(at);
    const int type = header & 0x1F;
    if (type == kNalSps) sps = true;
    if (type >= 1 && type <= kNalIdr) {
      kind.key = type == kNalIdr || sps;
      kind.reference = (header & 0x60) != 0;
      return kind;
    }
  }
  kind.key = sps;
  return kind;
}

}  // namespace vyx
