/*
 * Decoder threads bump the generation and wake the render thread, which sleeps until the
 * generation moves past the value it read, the timeout passes, or cancellation.
 */
#include "media/output_pictures.h"

namespace vyx {

void OutputPictures::resetForSession() {
  for (OutputPicture& p : pictures_) p.setLastFrameTime(0);
}

void OutputPictures::notifyConverted() {
  // Incremented before notify, so the waiter's predicate sees the new value when woken.
  generation_.fetch_add(1, std::memory_order_release);
  converted_.notify();
}

void OutputPictures::waitForPicture(std::uint64_t seen, std::chrono::milliseconds timeout,
                                    const CancelToken& token) {
  converted_.waitUntil(
      [&] { return generation_.load(std::memory_order_acquire) != seen || token.isCancelled(); },
      std::chrono::steady_clock::now() + timeout);
}

void OutputPictures::wake() {
  converted_.notify();
}

}  // namespace vyx
