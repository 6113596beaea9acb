/*
 * Gives the DVR a wall clock fixed once at construction and advanced only by CLOCK_MONOTONIC, so a
 * step of the host's clock never moves it, and converts that reading to NTP seconds and 2^-32
 * fractions.
 */
#include "dvr_clock.h"

#include <ctime>

namespace vyx::dvrsim {
namespace {

std::int64_t clockMicros(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace

std::int64_t monotonicMicros() {
  return clockMicros(CLOCK_MONOTONIC);
}

DvrClock::DvrClock(std::optional<std::int64_t> startSeconds)
    : startWallMicros_(startSeconds ? *startSeconds * 1000000 : clockMicros(CLOCK_REALTIME)),
      startMonoMicros_(monotonicMicros()) {}

std::int64_t DvrClock::nowMicros() const {
  return startWallMicros_ + (monotonicMicros() - startMonoMicros_);
}

void DvrClock::ntpNow(std::uint32_t* seconds, std::uint32_t* fraction) const {
  std::int64_t us = nowMicros();
  // The fraction scales the leftover microseconds to 2^-32 units: a remainder of 500000 µs gives
  // (500000 << 32) / 1000000 = 2^31, half a second.
  std::int64_t s = us / 1000000, rest = us % 1000000;
  *seconds = static_cast<std::uint32_t>(s + kNtpUnixOffset);
  *fraction = static_cast<std::uint32_t>((static_cast<std::uint64_t>(rest) << 32) / 1000000);
}

}  // namespace vyx::dvrsim
