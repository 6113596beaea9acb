// Cooperative cancellation. A session thread installs its token as the
// calling thread's current token; blocking waits deep in the protocol code
// (connect, reply reads, the DNS resolver) poll currentThreadCancelled() in
// slices of at most 100 ms, so a stop never waits on a network time limit.
#pragma once
#include <atomic>

namespace vyx {

class CancelToken {
 public:
  void cancel() { cancelled_.store(true, std::memory_order_release); }
  void reset() { cancelled_.store(false, std::memory_order_release); }
  bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> cancelled_{false};
};

// The token of the calling thread, or nullptr when none is installed.
CancelToken* currentCancelToken();
void setCurrentCancelToken(CancelToken* token);
inline bool currentThreadCancelled() {
  CancelToken* t = currentCancelToken();
  return t && t->isCancelled();
}

}  // namespace vyx
