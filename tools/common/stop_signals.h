// SIGINT and SIGTERM as a stop request for a command-line tool. The
// constructor blocks both in the calling thread; made in main() before any
// other thread exists, every later thread inherits the mask, so the signals
// wait for the main thread, which takes them with wait() or pending().
#pragma once
#include <signal.h>

namespace vyx::tools {

class StopSignals {
 public:
  StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Blocks until one of them arrives; returns its number.
  int wait();
  // Takes one that has arrived, without waiting; false when none has.
  bool pending();

 private:
  sigset_t set_;
};

}  // namespace vyx::tools
