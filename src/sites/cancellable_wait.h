// Readiness waits on a socket that a session stop can interrupt. The network
// time limits (3 seconds for DNS and DDNS) stay exact, measured on the
// steady clock; the wait is taken in slices of kCancelSlice so that a thread
// whose cancellation token (common/cancel.h) is set leaves within that slice.
// Called on the caller's thread; keeps no state.
#pragma once
#include <chrono>

namespace vyx {

enum class WaitResult {
  Ready,      // poll(2) reported one of the events, or an error/hang-up on the socket
  Timeout,    // the limit passed without any
  Error,      // poll(2) itself failed (errno tells why)
  Cancelled,  // the calling thread's cancellation token was set
};

// 50 ms: half of the 0.1 s in which a cancelled session thread must leave.
inline constexpr std::chrono::milliseconds kCancelSlice{50};

// Waits until `fd` reports one of `events` (POLLIN, POLLOUT) or `limit` has
// passed since the call.
WaitResult waitForSocket(int fd, short events, std::chrono::milliseconds limit);

}  // namespace vyx
