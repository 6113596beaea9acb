#include "record/frame_grid.h"

#include <algorithm>
#include <cstdlib>

namespace vyx {
namespace {
constexpr std::int64_t kSecondTicks = 90000;

// A whole frame rate within 0.5 % is taken as exact: a period measured a
// tick short must not add up to a frame placed before its time.
std::int64_t wholeRate(std::int64_t period) {
  const std::int64_t fps = (kSecondTicks + period / 2) / period;
  if (fps > 0 && kSecondTicks % fps == 0) {
    const std::int64_t exact = kSecondTicks / fps;
    if (std::abs(exact - period) * 200 <= period) return exact;
  }
  return period;
}
}  // namespace

void FrameGrid::onStep(std::int64_t ticks) {
  if (ticks <= 0 || ticks > kSecondTicks) return;
  steps_[next_] = ticks;
  next_ = (next_ + 1) % kSteps;
  count_ = std::min(count_ + 1, kSteps);
  if (count_ < kMinSteps) return;
  std::array<std::int64_t, kSteps> sorted = steps_;
  auto* end = sorted.data() + count_;
  std::nth_element(sorted.data(), sorted.data() + count_ / 2, end);
  period_ = wholeRate(sorted[count_ / 2]);
}

void FrameGrid::onReportSpan(std::int64_t micros, std::int64_t frames) {
  if (frames < static_cast<std::int64_t>(kMinSteps) || micros <= 0) return;
  const std::int64_t ticks = (micros * 9 / 100 + frames / 2) / frames;
  if (ticks <= 0 || ticks > kSecondTicks) return;
  // Far from what the RTP steps say: a gap in the recording between the
  // two reports, not the period.
  if (period_ > 0 && std::abs(ticks - period_) * 10 > period_) return;
  spanPeriod_ = wholeRate(ticks);
}

std::int64_t FrameGrid::periodTicks() const {
  return spanPeriod_ > 0 ? spanPeriod_ : period_;
}

}  // namespace vyx
