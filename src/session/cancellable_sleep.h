// A pause that a stop interrupts: a session thread sleeps in it and the
// thread's wake hook (SessionThread::setWakeHook) calls wake() after the
// cancel request is set, so the sleeper leaves at once instead of at the end
// of its period. Timings are measured on the steady clock.
//
// sleepFor()/sleepUntil() run on the owning session thread; wake() on any
// thread. mutex_ guards nothing but the wait itself.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vyx {

class CancellableSleep {
 public:
  using Clock = std::chrono::steady_clock;

  // False when the calling thread's cancel token is set (before or during
  // the pause), true when the time has passed.
  bool sleepUntil(Clock::time_point until);
  bool sleepFor(Clock::duration d) { return sleepUntil(Clock::now() + d); }

  void wake();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
};

}  // namespace vyx
