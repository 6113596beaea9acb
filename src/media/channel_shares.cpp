/*
 * Counts each channel's shown pictures under one mutex and halves every count once per elapsed
 * half-life before each count or query, so behind() compares recent counts.
 */
#include "media/channel_shares.h"

namespace vyx {

void ChannelShares::ageLocked() {
  const auto now = std::chrono::steady_clock::now();
  // Catches up every missed half-life. For example, a 5 s gap halves twice and moves halved_ by 4
  // s, which keeps the 1 s remainder for the next call.
  while (now - halved_ >= kHalfLife) {
    for (double& s : shown_) s /= 2;
    halved_ += kHalfLife;
  }
}

void ChannelShares::countShown(int channel) {
  if (channel < 0 || channel >= kMaxChannels) return;
  std::lock_guard lock(mutex_);
  ageLocked();
  shown_[static_cast<std::size_t>(channel)] += 1;
}

bool ChannelShares::behind(int channel) {
  if (channel < 0 || channel >= kMaxChannels) return false;
  std::lock_guard lock(mutex_);
  ageLocked();
  double sum = 0;
  int showing = 0;
  for (const double s : shown_) {
    if (s >= 1) {  // below one picture: stopped a while ago
      sum += s;
      ++showing;
    }
  }
  // Compares count × showing with the sum to avoid a division. For example, counts 2, 4 and 6 give
  // 2 × 3 < 12, so the first channel is behind.
  return showing > 0 && shown_[static_cast<std::size_t>(channel)] * showing < sum;
}

}  // namespace vyx
