// Names the calling thread (at most 15 characters) for debuggers and
// sanitizer reports, for a thread that is not a SessionThread (which names
// its own): the recorders' "chNN-record".
#pragma once
#include <pthread.h>

namespace vyx {

inline void setThreadName(const char* name) {
  pthread_setname_np(pthread_self(), name);
}

}  // namespace vyx
