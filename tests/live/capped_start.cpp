/*
 * Runs a test body in a forked child whose address space is capped, while the parent hosts the
 * simulator. The parent forks first, then starts the simulator and sends its port through a pipe.
 * The child blocks on that pipe, runs the body with a cap callback, and exits with the body's
 * code. The parent polls the child for up to 30 s and kills it if it has not ended.
 */
#include "capped_start.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace vyx::test {
namespace {

using namespace std::chrono_literals;

// The process's address space now, in bytes (/proc/self/statm: pages).
std::size_t addressSpace() {
  // The first field of statm is the total program size in pages; if it cannot be read, pages stays
  // 0.
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

[[noreturn]] void runChild(int portPipe, std::size_t headroom, const CappedBody& body) {
  int port = 0;
  // A short read, such as end of file when the parent closed the pipe without writing, exits with
  // kNoPort.
  if (read(portPipe, &port, sizeof port) != static_cast<ssize_t>(sizeof port)) _exit(kNoPort);
  const auto cap = [headroom] {
    rlimit limit{};
    // Soft and hard limits are both set, so the child cannot raise them again.
    limit.rlim_cur = limit.rlim_max = addressSpace() + headroom;
    setrlimit(RLIMIT_AS, &limit);
  };
  // _exit skips the destructors and atexit handlers of the forked copy of the parent.
  _exit(body(port, cap));
}

}  // namespace

int runCappedStart(std::size_t headroom, dvrsim::DvrSimOptions simOptions, const CappedBody& body) {
  int portPipe[2];
  if (pipe(portPipe) != 0) {
    ADD_FAILURE() << "no pipe";
    return -1;
  }
  // Forked before the simulator starts its threads: the child is one thread.
  const pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "no fork";
    return -1;
  }
  if (pid == 0) {
    close(portPipe[1]);
    runChild(portPipe[0], headroom, body);
  }
  close(portPipe[0]);
  dvrsim::DvrSim sim(std::move(simOptions));
  const int port = sim.start();
  EXPECT_GT(port, 0) << sim.error();
  EXPECT_EQ(write(portPipe[1], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  close(portPipe[1]);

  int status = 0;
  const auto limit = std::chrono::steady_clock::now() + 30s;
  // Polls without blocking every 20 ms, so the 30 s limit can be enforced.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > limit) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the child did not end";
      return -1;
    }
    std::this_thread::sleep_for(20ms);
  }
  if (!WIFEXITED(status)) {
    ADD_FAILURE() << "the child ended by signal " << WTERMSIG(status);
    return -1;
  }
  return WEXITSTATUS(status);
}

}  // namespace vyx::test
