/*
 * Blocks SIGINT and SIGTERM in the constructing thread, then takes them synchronously: wait()
 * through sigwait, and pending() through sigtimedwait with a zero timeout.
 */
#include "stop_signals.h"

#include <pthread.h>

#include <ctime>

namespace vyx::tools {

StopSignals::StopSignals() {
  sigemptyset(&set_);
  sigaddset(&set_, SIGINT);
  sigaddset(&set_, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set_, nullptr);
}

int StopSignals::wait() {
  int sig = 0;
  sigwait(&set_, &sig);
  return sig;
}

bool StopSignals::pending() {
  const timespec now{0, 0};
  return sigtimedwait(&set_, nullptr, &now) > 0;
}

}  // namespace vyx::tools
