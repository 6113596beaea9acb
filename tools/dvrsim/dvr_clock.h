// Time sources of the simulator: the monotonic clock of every log line, and
// the DVR's wall clock carried by the RTCP sender reports.
#pragma once
#include <cstdint>
#include <optional>

namespace vyx::dvrsim {

// CLOCK_MONOTONIC in microseconds: the time base of the request and frame logs.
std::int64_t monotonicMicros();

// The DVR's wall clock: starts at a given time (seconds since 1970) or at the
// host's present time, and then advances with the monotonic clock.
// Immutable after construction: callable from any thread.
class DvrClock {
 public:
  explicit DvrClock(std::optional<std::int64_t> startSeconds);

  // Microseconds since 1970 by the DVR's clock.
  std::int64_t nowMicros() const;
  // NTP time (seconds since 1900 and 2^-32 fractions) of the DVR's clock.
  void ntpNow(std::uint32_t* seconds, std::uint32_t* fraction) const;

  // Seconds from 1900 to 1970, the offset of NTP seconds.
  static constexpr std::uint32_t kNtpUnixOffset = 2208988800u;

 private:
  std::int64_t startWallMicros_;
  std::int64_t startMonoMicros_;
};

}  // namespace vyx::dvrsim
