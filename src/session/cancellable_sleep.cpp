/*
 * Sleeps on a condition variable until the deadline or until the cancel flag is seen set.
 */
#include "session/cancellable_sleep.h"

#include "common/cancel.h"

namespace vyx {

bool CancellableSleep::sleepUntil(Clock::time_point until) {
  std::unique_lock lock(mutex_);
  return !cv_.wait_until(lock, until, [] { return currentThreadCancelled(); });
}

void CancellableSleep::wake() {
  { std::lock_guard lock(mutex_); }
  cv_.notify_all();
}

}  // namespace vyx
