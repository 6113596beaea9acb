// The DVR times the playback commands can carry. Search transfers, recorded
// days and time lines send seconds since 1970 of the DVR's wall clock in a
// signed 32-bit field, and 0 there means "no time". So a time can be asked
// for only from 1970-01-01 00:00:01 to 2038-01-19 03:14:07 (UTC); anything
// else would wrap (1900 goes out as 2036, 2100 as 1963). The probe's options,
// the Go button and the calendar ask these functions before they send.
// Pure functions, no Qt; any thread.
#pragma once
#include <cstdint>
#include <optional>

namespace vyx::wire_time {

inline constexpr std::int64_t kFirst = 1;            // 0 stands for "no time"
inline constexpr std::int64_t kLast = 0x7FFFFFFF;    // 2038-01-19 03:14:07

bool fits(std::int64_t seconds);
// The value the 32-bit field carries; none when the time does not fit.
std::optional<std::int32_t> toWire(std::int64_t seconds);

// A month as the calendar shows it.
struct Month {
  int year = 0;
  int month = 0;  // 1 to 12
  bool operator==(const Month&) const = default;
  auto operator<=>(const Month&) const = default;
};
// The months whose 1st day, 00:00, fits: their recorded days can be asked
// for. February 1970 (the 1st of January 1970 is 0) to January 2038.
inline constexpr Month kFirstMonth{1970, 2};
inline constexpr Month kLastMonth{2038, 1};
bool monthFits(Month m);
// `m` moved into [kFirstMonth, kLastMonth].
Month clampMonth(Month m);

}  // namespace vyx::wire_time
