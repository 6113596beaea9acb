#include "media/output_pictures.h"

namespace vyx {

void OutputPictures::resetForSession() {
  for (OutputPicture& p : pictures_) p.setLastFrameTime(0);
}

void OutputPictures::notifyConverted() {
  generation_.fetch_add(1, std::memory_order_release);
  converted_.notify();
}

void OutputPictures::waitForPicture(std::uint64_t seen, std::chrono::milliseconds timeout,
                                    const CancelToken& token) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const std::uint32_t event = converted_.value();
    if (generation_.load(std::memory_order_acquire) != seen || token.isCancelled()) return;
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return;
    converted_.wait(event, std::chrono::ceil<std::chrono::microseconds>(until - now));
  }
}

void OutputPictures::wake() {
  converted_.notify();
}

}  // namespace vyx
