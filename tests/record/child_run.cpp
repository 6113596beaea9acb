/*
 * Forks a child that runs the body with the write end of a pipe. The parent reads the pipe until
 * the child's end closes, then reaps the child and records whether it exited with status 0.
 */
#include "child_run.h"

#include <sys/wait.h>
#include <unistd.h>

namespace vyx::test {

void report(int fd, const std::string& text) {
  // A short or failed write ends the child with status 99, so the parent's exitedZero comes out
  // false.
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(99);
}

ChildRun runInChild(const std::function<void(int fd)>& body) {
  ChildRun run;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    body(pipeFds[1]);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  char buf[512];
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) run.report.append(buf, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid) run.exitedZero = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

}  // namespace vyx::test
