// Runs test code in a forked child process (for what must not touch the
// test binary itself: a file size limit, a kill) and collects what it
// reports.
#pragma once
#include <functional>
#include <string>

namespace vyx::test {

struct ChildRun {
  bool exitedZero = false;  // the body returned and the child exited with 0
  std::string report;       // what the body wrote to its report descriptor
};

// body(fd) runs in the child; it writes its report to fd with report().
ChildRun runInChild(const std::function<void(int fd)>& body);
void report(int fd, const std::string& text);

}  // namespace vyx::test
