// A session whose threads or buffers cannot all be made: it must end with
// "Connection Failed", not end the program. Each case runs the session in a
// child process whose address space is capped a little above what it already
// uses (RLIMIT_AS), so the start runs out at a different step: at once (no
// driver thread), or after the driver has begun. Sanitizers reserve far more
// address space than such a cap allows, so the cases are skipped under them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "live_support.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VYX_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VYX_TEST_SANITIZED 1
#endif
#endif

namespace vyx {
namespace {

using namespace std::chrono_literals;

// The process's address space now, in bytes (/proc/self/statm: pages).
std::size_t addressSpace() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Exit codes of the child.
enum ChildExit { kEndedConnectionFailed = 0, kNoPort = 3, kNeverEnded = 4, kOtherText = 5, kConnected = 6 };

[[noreturn]] void runChild(int portPipe, std::size_t headroom) {
  test::RecordingPanel panel;
  LiveSession session(panel, test::sessionOptions());
  int port = 0;
  if (read(portPipe, &port, sizeof port) != static_cast<ssize_t>(sizeof port)) _exit(kNoPort);
  rlimit cap{};
  cap.rlim_cur = cap.rlim_max = addressSpace() + headroom;
  setrlimit(RLIMIT_AS, &cap);
  session.start(test::connectTo(port));
  const bool ended = panel.waitForIdle(20s);
  if (!ended) _exit(kNeverEnded);
  if (panel.connected()) _exit(kConnected);
  _exit(session.endText() == "Connection Failed" ? kEndedConnectionFailed : kOtherText);
}

class Exhaustion : public ::testing::TestWithParam<int> {};

TEST_P(Exhaustion, StartEndsWithConnectionFailed) {
#ifdef VYX_TEST_SANITIZED
  GTEST_SKIP() << "an address-space cap cannot hold a sanitizer's reservations";
#endif
  const std::size_t headroom = static_cast<std::size_t>(GetParam()) << 20;
  int portPipe[2];
  ASSERT_EQ(pipe(portPipe), 0);
  // Forked before the simulator starts its threads: the child is one thread.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(portPipe[1]);
    runChild(portPipe[0], headroom);
  }
  close(portPipe[0]);
  dvrsim::DvrSim sim(test::simOptions(16));
  const int port = sim.start();
  EXPECT_GT(port, 0) << sim.error();
  EXPECT_EQ(write(portPipe[1], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  close(portPipe[1]);

  int status = 0;
  const auto limit = std::chrono::steady_clock::now() + 30s;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > limit) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "the child did not end";
    }
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), kEndedConnectionFailed);
}

// Headroom in MiB: none (no driver thread), one thread stack or two, and
// enough for the driver and the channel-0 exchange but not for 16 decoders.
INSTANTIATE_TEST_SUITE_P(LiveSession, Exhaustion, ::testing::Values(0, 12, 20, 64),
                         [](const auto& info) { return std::to_string(info.param) + "MiB"; });

}  // namespace
}  // namespace vyx
