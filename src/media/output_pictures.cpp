#include "media/output_pictures.h"

namespace vyx {

void OutputPictures::resetForSession() {
  for (OutputPicture& p : pictures_) p.setLastFrameTime(0);
}

void OutputPictures::notifyConverted() {
  {
    std::lock_guard lock(mutex_);
    generation_.fetch_add(1, std::memory_order_release);
  }
  cv_.notify_all();
}

void OutputPictures::waitForPicture(std::uint64_t seen, std::chrono::milliseconds timeout,
                                    const CancelToken& token) {
  std::unique_lock lock(mutex_);
  cv_.wait_for(lock, timeout,
               [&] { return generation_.load(std::memory_order_acquire) != seen || token.isCancelled(); });
}

void OutputPictures::wake() {
  { std::lock_guard lock(mutex_); }
  cv_.notify_all();
}

}  // namespace vyx
