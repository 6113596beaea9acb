/*
 * Runs the probe binary named by VYX_PROBE_PATH with posix_spawn, sending its standard output and
 * error to numbered files in the scratch folder. It then polls waitpid every 20 ms until the child
 * exits or the limit passes, and finally reads both files back into the result.
 */
#include "probe_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace vyx::probe::test {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

ProbeResult runProbe(const std::vector<std::string>& args, std::chrono::seconds limit) {
  // The counter gives every call its own file names, so no run overwrites another's output.
  static std::atomic<int> runs{0};
  const std::string stem = vyx::test::scratchDir() + "/run" + std::to_string(++runs);
  const std::string outPath = stem + ".out", errPath = stem + ".err";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> argvStrings{VYX_PROBE_PATH};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // posix_spawn needs non-const char pointers; argvStrings owns them and outlives the spawn.
  for (auto& a : argvStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);

  ProbeResult r;
  // On failure, exitCode stays -1 and timedOut stays false.
  if (spawned != 0) {
    r.err = "posix_spawn failed";
    return r;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      // The blocking waitpid after SIGKILL reaps the killed child so it does not linger as a
      // zombie.
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      r.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A child ended by a signal, or killed at the limit, keeps exitCode -1.
  if (!r.timedOut && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  // Both files are read even after a timeout, so partial output is still returned.
  r.out = slurp(outPath);
  r.err = slurp(errPath);
  return r;
}

}  // namespace vyx::probe::test
