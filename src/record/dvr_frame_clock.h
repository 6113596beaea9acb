// One channel's frame clock: turns a frame's RTP timestamp (90 kHz) into DVR
// time, microseconds since 1970 on the DVR's wall clock (carried as if UTC),
// from the channel's RTCP sender reports.
//
// - A sender report anchors the clock: its NTP time (seconds since 1900 and
//   a 1/2^32 fraction) belongs to its RTP time. Every report re-anchors, so
//   a jump in the recording (a gap skipped in playback) or a DVR clock that
//   was set is followed at once; a report that does not match the time the
//   previous anchor predicts by more than kJumpToleranceUs counts as a jump.
// - Frames are timed by their RTP distance from the anchor. RTP timestamps
//   wrap at 2^32: each frame is taken as the nearest RTP time to the
//   previous one (a signed 32-bit step), so the clock follows any number of
//   wraps between reports.
// - With no report yet, the first frame anchors the clock at a time the
//   caller gives (the local wall clock); the first report replaces it.
// - NTP seconds are taken modulo 2^32 after the 1900 -> 1970 shift, as the
//   DVR clock is everywhere else, so times run to 2106. A report of NTP time
//   0 (a DVR that has no clock yet) is refused; a time that would fall
//   before 1970 gives no value.
//
// Not thread-safe: one owner thread (a recorder calls it from the receive
// thread, under its tap slot). Pure arithmetic; no allocation.
#pragma once
#include <cstdint>
#include <optional>

namespace vyx {

class DvrFrameClock {
 public:
  static constexpr std::int64_t kNtpTo1970 = 2208988800;
  static constexpr std::int64_t kJumpToleranceUs = 100000;

  enum class Report { Anchored, Jumped, Refused };
  Report onSenderReport(std::uint32_t ntpSeconds, std::uint32_t ntpFraction, std::uint32_t rtpTime);

  // DVR time of a frame; without any anchor yet the frame anchors the clock
  // at `fallbackUs`. No value when the time would lie before 1970.
  std::optional<std::int64_t> frameTime(std::uint32_t rtpTime, std::int64_t fallbackUs);

  bool hasReport() const { return fromReport_; }
  // RTP ticks from the anchor (the last report) to the last frame timed.
  std::int64_t ticksSinceAnchor() const { return sinceAnchor_; }
  std::uint64_t jumps() const { return jumps_; }
  std::uint64_t refusedReports() const { return refused_; }

  // Exact conversions, public for tests.
  static std::int64_t ticksToMicros(std::int64_t ticks);
  static std::int64_t ntpToMicros(std::uint32_t seconds, std::uint32_t fraction);

 private:
  std::int64_t timeAt(std::uint32_t rtpTime);  // advances the RTP walk

  bool anchored_ = false;
  bool fromReport_ = false;
  std::int64_t anchorUs_ = 0;
  std::uint32_t lastRtp_ = 0;   // RTP time last seen (report or frame)
  std::int64_t sinceAnchor_ = 0;  // RTP ticks from the anchor to lastRtp_
  std::uint64_t jumps_ = 0;
  std::uint64_t refused_ = 0;
};

}  // namespace vyx
