// A channel's frame period, estimated from the RTP steps between its frames
// (the median of the last kSteps, so a late frame and the quick one that
// catches up do not move it), and a frame's RTP distance from the last
// sender report rounded to whole periods.
//
// Why: a DVR that stamps RTP time when it sends (not when it recorded) puts
// its scheduling jitter into the frames' times; between two reports the
// recorded frames lie on the frame grid the report starts. An export decides
// by these times which frames lie before To, so a frame sent a little late
// must not cross it. A frame off the grid by less than half a period is
// snapped; with no estimate yet (fewer than kMinSteps steps) nothing moves.
// A median within 0.5 % of a whole frame rate's period (90,000 / fps ticks)
// is taken as that period, so a tick lost to rounding in every step does not
// add up over the frames between two reports.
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
  std::int64_t periodTicks() const;  // 0 while unknown
  std::int64_t snap(std::int64_t ticksSinceReport) const;

 private:
  std::array<std::int64_t, kSteps> steps_{};
  std::size_t count_ = 0, next_ = 0;
  std::int64_t period_ = 0;
};

}  // namespace vyx
