// The per-frame wake-up event: no wake-up is lost between a notify and a
// wait that races with it, a wait on a value that already changed returns at
// once, and a wait nobody answers returns at its timeout.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "media/wake_event.h"

namespace vyx {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Waits as a caller does (WakeEvent::waitUntil). False when the deadline
// passed first, also when the change is only seen at the deadline (the
// wake-up was lost and the wait merely timed out).
bool waitForChange(WakeEvent& e, std::uint32_t from, std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  return e.waitUntil([&] { return e.value() != from; }, until) && Clock::now() < until;
}

// Two threads hand a turn back and forth many times; a lost wake-up would
// leave one of them waiting for its deadline.
TEST(WakeEvent, PingPongLosesNoWakeUp) {
  constexpr int kRounds = 20000;
  WakeEvent toB, toA;
  std::atomic<int> stuck{0};
  // Each side's first value is read before the other side can notify.
  std::thread b([&, seen = toB.value()]() mutable {
    for (int i = 0; i < kRounds; ++i) {
      if (!waitForChange(toB, seen, 10s)) {
        ++stuck;
        return;
      }
      seen = toB.value();
      toA.notify();
    }
  });
  std::uint32_t seen = toA.value();
  int done = 0;
  for (; done < kRounds; ++done) {
    toB.notify();
    if (!waitForChange(toA, seen, 10s)) {
      ++stuck;
      break;
    }
    seen = toA.value();
  }
  b.join();
  EXPECT_EQ(stuck.load(), 0);
  EXPECT_EQ(done, kRounds);
}

TEST(WakeEvent, WaitReturnsAtOnceOnAChangedValueAndAtItsTimeoutOtherwise) {
  WakeEvent e;
  const std::uint32_t before = e.value();
  e.notify();
  EXPECT_NE(e.value(), before);
  auto t0 = Clock::now();
  e.wait(before, 10s);  // the word no longer holds `before`: no sleep
  EXPECT_LT(Clock::now() - t0, 5s);

  // Nobody notifies: the waits time out (a signal may end one early; the
  // caller's loop waits again) and the deadline is reached.
  const std::uint32_t now = e.value();
  t0 = Clock::now();
  EXPECT_FALSE(waitForChange(e, now, 50ms));
  EXPECT_GE(Clock::now() - t0, 50ms);
  EXPECT_EQ(e.value(), now);
}

}  // namespace
}  // namespace vyx
