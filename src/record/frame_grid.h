// A channel's frame period. First estimated from the RTP steps between its
// frames (the median of the last kSteps, so a late frame and the quick one
// that catches up do not move it); once two sender reports have come, from
// the recorded time between them over the frames sent between them, which
// no sending jitter moves (a DVR that falls behind and catches up sends a
// run of short steps that can move a median). A span far from the RTP
// estimate holds a gap in the recording and is ignored. A period within
// 0.5 % of a whole frame rate's (90,000 / fps ticks) is taken as that one,
// so a tick lost to rounding does not add up over the frames counted from
// a report. An export counts frames from the last sender report in these
// periods (ChannelRecorder::Options::countFromReport).
//
// One owner thread (a recorder's receive-thread side); pure arithmetic.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace vyx {

class FrameGrid {
 public:
  static constexpr std::size_t kSteps = 15;
  static constexpr std::size_t kMinSteps = 5;

  // RTP ticks from the previous frame; steps of 0, below 0 or over a second
  // (a pause, a skip) are not frame periods and are ignored.
  void onStep(std::int64_t ticks);
  // Recorded microseconds from one report to the next and the frames sent
  // between them (at least kMinSteps to count).
  void onReportSpan(std::int64_t micros, std::int64_t frames);
  std::int64_t periodTicks() const;  // 0 while unknown

 private:
  std::array<std::int64_t, kSteps> steps_{};
  std::size_t count_ = 0, next_ = 0;
  std::int64_t period_ = 0;      // from the RTP steps
  std::int64_t spanPeriod_ = 0;  // from the reports
};

}  // namespace vyx
