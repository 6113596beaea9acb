// Starting a session in a process that runs out of address space: a child
// process builds its session, caps its address space (RLIMIT_AS) a little
// above what it then uses, starts the session against a 16-channel simulator
// on 127.0.0.1, and exits with how the session ended. The cap makes the start
// run out at a different step depending on the headroom. Sanitizers reserve
// far more address space than such a cap allows: under them, tests skip.
#pragma once
#include <cstddef>
#include <functional>

#include "dvrsim.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VYX_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VYX_TEST_SANITIZED 1
#endif
#endif

namespace vyx::test {

// Exit codes of the child.
enum CappedExit { kEndedConnectionFailed = 0, kNoPort = 3, kNeverEnded = 4, kOtherText = 5, kConnected = 6 };

// The child's part: builds the session, calls `cap()`, starts the session
// against 127.0.0.1:`port`, waits for its end and says how it ended.
using CappedBody = std::function<CappedExit(int port, const std::function<void()>& cap)>;

// Forks a child running `body` (capped at its address space plus `headroom`
// bytes), starts the simulator of `sim` in the parent, and returns the
// child's exit code; -1 (with a test failure) when it ended by a signal or
// did not end within 30 s.
int runCappedStart(std::size_t headroom, dvrsim::DvrSimOptions sim, const CappedBody& body);

}  // namespace vyx::test
