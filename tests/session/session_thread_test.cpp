// The session thread protocol: start, stop, wait, cancellation seen by the
// body, event waits woken by a stop, and stops from the thread itself.
#include "common/session_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "session/session_state.h"

namespace vyx {
namespace {

using namespace std::chrono_literals;

TEST(SessionThread, BodyRunsNamedWithItsTokenUntilStopped) {
  SessionThread t("recv");
  std::atomic<bool> sawToken{false};
  std::string name(16, '\0');
  std::atomic<int> rounds{0};
  t.start([&] {
    sawToken = currentCancelToken() != nullptr;
    pthread_getname_np(pthread_self(), name.data(), name.size());
    while (!currentThreadCancelled()) {
      ++rounds;
      std::this_thread::sleep_for(1ms);
    }
  });
  while (rounds.load() == 0) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(t.isRunning());
  EXPECT_FALSE(t.isFinished());
  t.stop();
  EXPECT_TRUE(sawToken.load());
  EXPECT_STREQ(name.c_str(), "recv");
  EXPECT_FALSE(t.isRunning());
  EXPECT_TRUE(t.isFinished());
  t.stop();  // stopping a stopped thread is harmless
}

TEST(SessionThread, StopWakesAnEventWaitWithoutPolling) {
  SessionState state;
  SessionThread driver("session");
  driver.setWakeHook([&] { state.wakeWaiters(); });
  std::atomic<bool> returned{false};
  driver.start([&] {
    state.waitForEnd(*currentCancelToken());  // no time slices: only a wake ends it
    returned = true;
  });
  std::this_thread::sleep_for(50ms);
  driver.stop();
  EXPECT_TRUE(returned.load());
}

TEST(SessionThread, SessionFailureEndsTheWatch) {
  SessionState state;
  SessionThread driver("session");
  driver.start([&] { state.waitForEnd(*currentCancelToken()); });
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(state.failSession(-2));
  EXPECT_FALSE(state.failSession(-3)) << "the first failure of a session stays";
  driver.waitForFinish();
  EXPECT_TRUE(driver.isFinished());
  EXPECT_FALSE(driver.isCancelled());
  EXPECT_EQ(state.lastErrno(), -2);
}

TEST(SessionThread, BoundedWatchTellsTheEndFromTheTimeRunningOut) {
  SessionState state;
  CancelToken token;
  EXPECT_FALSE(state.waitForEndFor(token, 1ms)) << "nothing has ended it";
  std::thread failer([&] { state.failSession(-3); });
  // However long the failing thread takes to run, the wait ends with it.
  while (!state.waitForEndFor(token, 10ms)) {
  }
  failer.join();
  EXPECT_TRUE(state.waitForEndFor(token, 0ms)) << "an ended session stays ended";

  SessionState other;
  token.cancel();
  EXPECT_TRUE(other.waitForEndFor(token, 0ms)) << "a cancelled token ends it too";
}

TEST(SessionThread, RestartStopsThePreviousRunAndSelfStopOnlyCancels) {
  SessionThread t("send");
  std::atomic<int> ended{0};
  auto loop = [&] {
    while (!currentThreadCancelled()) std::this_thread::sleep_for(1ms);
    ++ended;
  };
  t.start(loop);
  t.start(loop);
  EXPECT_EQ(ended.load(), 1) << "the first run was cancelled and waited for";
  t.stop();
  EXPECT_EQ(ended.load(), 2);

  std::atomic<bool> cancelledItself{false};
  t.start([&] {
    t.stop();  // from its own body: cancels, cannot wait for itself
    t.waitForFinish();
    cancelledItself = currentThreadCancelled();
  });
  t.waitForFinish();
  EXPECT_TRUE(cancelledItself.load());
  t.stop();
  EXPECT_FALSE(t.isRunning());
}

}  // namespace
}  // namespace vyx
