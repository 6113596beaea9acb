// Reads what an MP4 track needs from an H.264 sequence parameter set: the
// picture size after cropping, and the profile, compatibility and level
// bytes of the avcC record. Pure and bounds-checked (it reads untrusted
// bytes from the network): a unit that is cut short, out of range or of a
// kind it does not know gives no result. Any thread.
#pragma once
#include <cstdint>
#include <optional>

#include "common/byte_order.h"

namespace vyx {

struct SpsInfo {
  int width = 0;
  int height = 0;
  std::uint8_t profile = 0;
  std::uint8_t compatibility = 0;
  std::uint8_t level = 0;
};

class SpsReader {
 public:
  // `nal`: the unit from its header byte (type 7), emulation prevention
  // bytes included, as it travels.
  static std::optional<SpsInfo> read(ByteView nal);
};

}  // namespace vyx
