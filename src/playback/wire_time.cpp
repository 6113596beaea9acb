/*
 * Checks seconds and calendar months against the range that the signed 32-bit wire field carries.
 */
#include "playback/wire_time.h"

#include <algorithm>

namespace vyx::wire_time {

bool fits(std::int64_t seconds) {
  return seconds >= kFirst && seconds <= kLast;
}

std::optional<std::int32_t> toWire(std::int64_t seconds) {
  if (!fits(seconds)) return std::nullopt;
  return static_cast<std::int32_t>(seconds);
}

bool monthFits(Month m) {
  return m >= kFirstMonth && m <= kLastMonth && m.month >= 1 && m.month <= 12;
}

Month clampMonth(Month m) {
  // The defaulted ordering compares year first, then month, so {2040,5} becomes {2038,1}.
  return std::clamp(m, kFirstMonth, kLastMonth);
}

}  // namespace vyx::wire_time
