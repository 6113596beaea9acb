/*
 * Flags an armed channel whose pictures_converted counter has not moved for kFrozenAfter. Each
 * check compares the counter with the value seen at the last change or at arming. arm and disarm
 * set a channel's state under mutex_, and check walks every armed channel at most once per
 * kCheckInterval. setFlag publishes each flag change to ChannelStats and the onChange hook, always
 * with mutex_ held.
 */
#include "media/frozen_watchdog.h"

namespace vyx {

FrozenWatchdog::FrozenWatchdog(MediaStats& stats, std::function<std::int64_t()> nowMicros)
    : stats_(stats), now_(std::move(nowMicros)) {}

void FrozenWatchdog::setOnChange(Change onChange) {
  std::lock_guard lock(mutex_);
  onChange_ = std::move(onChange);
}

void FrozenWatchdog::setFlag(int ch, Channel& c, bool frozen) {
  // Only a real change goes on, so a repeated flag neither counts again nor calls the hook twice.
  if (c.flagged == frozen) return;
  c.flagged = frozen;
  ChannelStats& s = stats_.ch[static_cast<std::size_t>(ch)];
  s.frozen.store(frozen, std::memory_order_relaxed);
  if (frozen) s.frozen_count.fetch_add(1, std::memory_order_relaxed);
  if (onChange_) onChange_(ch, frozen);
}

void FrozenWatchdog::arm(int ch, bool afterFirstPicture) {
  if (ch < 0 || ch >= kMaxChannels) return;
  std::lock_guard lock(mutex_);
  Channel& c = ch_[static_cast<std::size_t>(ch)];
  if (c.armed) return;
  c.armed = true;
  c.waitingForPicture = afterFirstPicture;
  // The counter is read here, so only pictures converted after arming count as new.
  c.pictures = stats_.ch[static_cast<std::size_t>(ch)].pictures_converted.load(std::memory_order_acquire);
  c.lastNewUs = now_();
}

void FrozenWatchdog::armChannels(int count, bool afterFirstPicture) {
  for (int ch = 0; ch < count && ch < kMaxChannels; ++ch) arm(ch, afterFirstPicture);
}

void FrozenWatchdog::disarm(int ch) {
  if (ch < 0 || ch >= kMaxChannels) return;
  std::lock_guard lock(mutex_);
  Channel& c = ch_[static_cast<std::size_t>(ch)];
  c.armed = false;
  setFlag(ch, c, false);
}

void FrozenWatchdog::disarmAll() {
  for (int ch = 0; ch < kMaxChannels; ++ch) disarm(ch);
}

void FrozenWatchdog::check() {
  std::lock_guard lock(mutex_);
  const std::int64_t now = now_();
  // The first call always checks; with kCheckInterval at 100 ms, a call 50,000 us after the last
  // one returns at once.
  if (lastCheckUs_ != 0 && now - lastCheckUs_ < std::chrono::microseconds(kCheckInterval).count()) return;
  lastCheckUs_ = now;
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    Channel& c = ch_[static_cast<std::size_t>(ch)];
    if (!c.armed) continue;
    const std::uint64_t pictures =
        stats_.ch[static_cast<std::size_t>(ch)].pictures_converted.load(std::memory_order_acquire);
    if (pictures != c.pictures) {
      c.pictures = pictures;
      c.lastNewUs = now;
      c.waitingForPicture = false;
      setFlag(ch, c, false);
    } else if (!c.waitingForPicture && now - c.lastNewUs >= std::chrono::microseconds(kFrozenAfter).count()) {
      setFlag(ch, c, true);
    }
  }
}

}  // namespace vyx
