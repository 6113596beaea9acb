#include "record/frame_grid.h"

#include <algorithm>
#include <cstdlib>

namespace vyx {
namespace {
constexpr std::int64_t kSecondTicks = 90000;
}

void FrameGrid::onStep(std::int64_t ticks) {
  if (ticks <= 0 || ticks > kSecondTicks) return;
  steps_[next_] = ticks;
  next_ = (next_ + 1) % kSteps;
  count_ = std::min(count_ + 1, kSteps);
  if (count_ < kMinSteps) return;
  std::array<std::int64_t, kSteps> sorted = steps_;
  auto* end = sorted.data() + count_;
  std::nth_element(sorted.data(), sorted.data() + count_ / 2, end);
  period_ = sorted[count_ / 2];
  // A whole frame rate within 0.5 % is taken as exact: a step measured a
  // tick short must not add up to a frame placed before its time.
  const std::int64_t fps = (kSecondTicks + period_ / 2) / period_;
  if (fps > 0 && kSecondTicks % fps == 0) {
    const std::int64_t exact = kSecondTicks / fps;
    if (std::abs(exact - period_) * 200 <= period_) period_ = exact;
  }
}

std::int64_t FrameGrid::periodTicks() const {
  return period_;
}

std::int64_t FrameGrid::snap(std::int64_t ticks) const {
  if (period_ <= 0 || ticks < 0) return ticks;
  return (ticks + period_ / 2) / period_ * period_;
}

}  // namespace vyx
