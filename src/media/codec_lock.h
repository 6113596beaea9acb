// Process-wide lock around opening and closing decoding contexts: every open
// and close in the process (live decoder threads, the playback thread) holds
// it. It guards no session state. Also routes the decoding library's own log
// lines (warnings and worse, rate-limited) to the Media log component.
#pragma once
#include <mutex>

namespace vyx {

std::mutex& codecLock();

// Installs the library log callback once per process; idempotent.
void routeCodecLogs();

}  // namespace vyx
