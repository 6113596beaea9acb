// A counter that threads wait on to change, for the hand-offs that happen on
// every frame (receive thread -> decoder, decoders -> render thread).
//
// notify() adds one and wakes the waiters; wait(seen, timeout) returns once
// the counter differs from `seen`, the timeout passed, or spuriously, so a
// waiter reads the counter, checks its condition and only then waits:
// waitUntil(condition, deadline) is that loop, the one every waiter uses. Built
// on the Linux futex: a notify with nobody waiting costs no system call, and
// a wait and its wake-up cost one each. A condition variable costs a third on
// every return from its wait, when its mutex is given back.
//
// The counter carries no data: what the waiter then reads is guarded by its
// own lock or atomics, as before.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>

namespace vyx {

class WakeEvent {
 public:
  std::uint32_t value() const { return value_.load(std::memory_order_seq_cst); }
  void notify();
  void wait(std::uint32_t seen, std::chrono::microseconds timeout);

  // Waits until condition() holds (true) or the deadline has passed with it
  // still false (false). The counter is read before every look at the
  // condition, so a notify() after a look that found it false ends the wait.
  template <class Condition>
  bool waitUntil(Condition&& condition, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      const std::uint32_t seen = value();
      if (condition()) return true;
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return false;
      wait(seen, std::chrono::ceil<std::chrono::microseconds>(deadline - now));
    }
  }

 private:
  std::atomic<std::uint32_t> value_{0};
  std::atomic<std::uint32_t> waiters_{0};
};

}  // namespace vyx
