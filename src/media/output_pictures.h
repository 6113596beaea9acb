// The sixteen output pictures of a panel, and the signal that a new picture
// was converted (the render thread waits on it instead of polling).
// notifyConverted() is called by any decoder thread; waitForPicture() by the
// render thread. generation_ is atomic; converted_ only wakes the waiter.
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "common/cancel.h"
#include "media/media_stats.h"
#include "media/output_picture.h"
#include "media/wake_event.h"

namespace vyx {

class OutputPictures {
 public:
  OutputPicture& operator[](int ch) { return pictures_[static_cast<std::size_t>(ch)]; }
  const OutputPicture& operator[](int ch) const { return pictures_[static_cast<std::size_t>(ch)]; }

  // Session start: m_lastFrameTime 0 on every channel.
  void resetForSession();

  std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }
  // A picture was converted on some channel.
  void notifyConverted();
  // Waits until generation() differs from `seen`, `timeout` passed, or the
  // token is cancelled (with wake() called after cancelling).
  void waitForPicture(std::uint64_t seen, std::chrono::milliseconds timeout, const CancelToken& token);
  void wake();

 private:
  std::array<OutputPicture, kMaxChannels> pictures_;
  std::atomic<std::uint64_t> generation_{0};
  WakeEvent converted_;
};

}  // namespace vyx
