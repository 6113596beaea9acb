/*
 * Waits for socket readiness in slices of at most kCancelSlice against one deadline fixed at
 * entry, so EINTR retries and slicing never stretch the limit. The calling thread's cancel token
 * is checked before each slice.
 */
#include "sites/cancellable_wait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "common/cancel.h"

namespace vyx {

WaitResult waitForSocket(int fd, short events, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    if (currentThreadCancelled()) return WaitResult::Cancelled;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return WaitResult::Timeout;
    // Round a sub-millisecond rest up so the last slice still waits.
    const auto slice = std::max(std::min(left, kCancelSlice), std::chrono::milliseconds(1));
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(slice.count()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return WaitResult::Error;
    }
    // n > 0 only means revents is non-zero, which may hold only error or hang-up bits, so callers
    // check the socket themselves.
    if (n > 0) return WaitResult::Ready;
  }
}

}  // namespace vyx
