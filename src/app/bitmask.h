// Bitmask: a 32-bit set of flags, element b being bit b (0 = least
// significant). The live panel keeps its display channel mask in one; the
// playback side reuses it for the recorded days of a month.
// Not thread-safe: owned and used by one thread (the main thread).
#pragma once
#include <cstdint>

namespace vyx {

class Bitmask {
 public:
  static constexpr int kBits = 32;

  Bitmask() = default;  // all flags clear

  // Out of range (below 0 or above 31): no change.
  void setBit(bool value, int bit);
  // Out of range: false.
  bool getBit(int bit) const;
  // True when the flag of `bit` equals `value`; out of range: false whatever `value` is.
  bool isMatch(bool value, int bit) const;
  // True when the flags of elements a to b-1 all equal `value`. An out-of-range
  // a or b answers false; a not below b is an empty range and answers true.
  // b is at most 31, so element 31 never takes part in a range.
  bool isAllMatch(bool value, int a, int b) const;

  std::int32_t mask() const { return mask_; }
  void setMask(std::int32_t mask) { mask_ = mask; }

 private:
  static bool inRange(int bit) { return bit >= 0 && bit < kBits; }
  std::int32_t mask_ = 0;
};

}  // namespace vyx
