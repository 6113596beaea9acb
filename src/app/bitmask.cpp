/*
 * Sets, reads and compares the flags of one 32-bit mask, converting to unsigned for every shift
 * and mask so bit 31 is handled without signed overflow.
 */
#include "app/bitmask.h"

namespace vyx {

namespace {
std::uint32_t flag(int bit) {
  return std::uint32_t{1} << bit;
}
}  // namespace

void Bitmask::setBit(bool value, int bit) {
  if (!inRange(bit)) return;
  auto m = static_cast<std::uint32_t>(mask_);
  m = value ? (m | flag(bit)) : (m & ~flag(bit));
  mask_ = static_cast<std::int32_t>(m);
}

bool Bitmask::getBit(int bit) const {
  return inRange(bit) && (static_cast<std::uint32_t>(mask_) & flag(bit)) != 0;
}

bool Bitmask::isMatch(bool value, int bit) const {
  return inRange(bit) && getBit(bit) == value;
}

// The range is half-open and b must be below 32, so isAllMatch(v, 0, 31) checks bits 0 to 30.
bool Bitmask::isAllMatch(bool value, int a, int b) const {
  if (!inRange(a) || !inRange(b)) return false;
  for (int i = a; i < b; ++i)
    if (getBit(i) != value) return false;
  return true;
}

}  // namespace vyx
