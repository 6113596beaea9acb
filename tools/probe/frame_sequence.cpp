#include "frame_sequence.h"

namespace vyx::probe {
namespace {

// Steps from `from` to `to`, in (0, half the clip] when `to` lies ahead; 0 or
// negative otherwise.
long stepBetween(int from, int to, int clipFrames) {
  long step = static_cast<long>(to) - from;
  if (clipFrames > 0) {
    step %= clipFrames;
    if (step < 0) step += clipFrames;
    if (step > clipFrames / 2) step = -1;
  }
  return step;
}

}  // namespace

void FrameSequence::add(int frameIndex) {
  if (frameIndex < 0) return;
  ++seen_;
  if (first_ < 0) {
    first_ = last_ = previous_ = frameIndex;
    return;
  }
  const long step = stepBetween(last_, frameIndex, clipFrames_);
  const bool followsPrevious = stepBetween(previous_, frameIndex, clipFrames_) == 1;
  previous_ = frameIndex;
  if (step > 0) {
    missing_ += static_cast<std::uint64_t>(step - 1);
    last_ = frameIndex;
    previousOutOfOrder_ = false;
  } else if (previousOutOfOrder_ && followsPrevious) {
    // A new run from the picture counted out of order just before.
    last_ = frameIndex;
    previousOutOfOrder_ = false;
  } else {
    // Keeps the furthest index, so the pictures after a late one are in order.
    ++outOfOrder_;
    previousOutOfOrder_ = true;
  }
}

}  // namespace vyx::probe
