// The play state that a playback session shares between its threads and its
// panel: the play-state code last requested (currPlaySpeed) and each
// channel's playback time (tv_sec of its m_searchParam: the recorded time
// being played, from the sender reports). Every field is an atomic word,
// written by one thread at a time (the session's searchTransfer, the receive
// loop, the panel) and read by any.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>

#include "playback/play_state.h"

namespace vyx {

class PlaybackState {
 public:
  static constexpr int kChannels = 16;

  int speed() const { return speed_.load(std::memory_order_acquire); }
  // Sets the code and returns the one it replaces.
  int exchangeSpeed(int code) { return speed_.exchange(code, std::memory_order_acq_rel); }
  // Pictures are drawn and sender reports move the time except while
  // stopped (0) or paused (16).
  bool playing() const {
    const int code = speed();
    return code != play::kStopped && code != play::kPaused;
  }

  std::int32_t time(int ch) const {
    return valid(ch) ? times_[static_cast<std::size_t>(ch)].load(std::memory_order_acquire) : 0;
  }
  void setTime(int ch, std::int32_t seconds) {
    if (valid(ch)) times_[static_cast<std::size_t>(ch)].store(seconds, std::memory_order_release);
  }
  void clearTimes() {
    for (auto& t : times_) t.store(0, std::memory_order_release);
  }
  std::array<std::int32_t, kChannels> times() const {
    std::array<std::int32_t, kChannels> out{};
    for (int ch = 0; ch < kChannels; ++ch) out[static_cast<std::size_t>(ch)] = time(ch);
    return out;
  }

 private:
  static bool valid(int ch) { return ch >= 0 && ch < kChannels; }

  std::atomic<int> speed_{play::kStopped};
  std::array<std::atomic<std::int32_t>, kChannels> times_{};
};

}  // namespace vyx
