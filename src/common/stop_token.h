// The stop signal of one session as its media threads see it, in place of
// the session's error code: the session requests a stop when it fails
// (SessionState::failSession) and resets the token when the next session
// starts. The decoder, render and decode-and-draw threads look at it at
// every turn of their loops (their waits are sliced, so a stop is seen
// within one slice) and leave; their driver still stops them in its
// teardown. Any thread.
#pragma once
#include <atomic>

namespace vyx {

class StopToken {
 public:
  void requestStop() { stopped_.store(true, std::memory_order_release); }
  void reset() { stopped_.store(false, std::memory_order_release); }
  bool stopRequested() const { return stopped_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> stopped_{false};
};

}  // namespace vyx
