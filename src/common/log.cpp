/*
 * Formats each log line into a 1,024-byte stack buffer and hands it, under one mutex, to the
 * installed sink or, when none is set, to the default sink, which writes to the system log and
 * also to standard error when VYX_LOG is "stderr".
 */
#include "common/log.h"

#include <syslog.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vyx::log {
namespace {

// The mutex and sink slot are function-local statics, so they are built on first use.
std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}
Sink& sinkSlot() {
  static Sink s;
  return s;
}

void defaultSink(Component c, std::string_view line) {
  // The environment is read only once, on the first line the default sink writes.
  static const bool toStderr = [] {
    const char* v = std::getenv("VYX_LOG");
    return v && std::strcmp(v, "stderr") == 0;
  }();
  syslog(LOG_DEBUG, "[%s] %.*s", componentName(c), static_cast<int>(line.size()), line.data());
  if (toStderr)
    std::fprintf(stderr, "[%s] %.*s\n", componentName(c), static_cast<int>(line.size()), line.data());
}

}  // namespace

const char* componentName(Component c) {
  switch (c) {
    case Component::Session: return "session";
    case Component::Media: return "media";
    case Component::Playback: return "playback";
    case Component::App: return "app";
    case Component::Sites: return "sites";
    case Component::Sim: return "dvrsim";
    case Component::Probe: return "probe";
  }
  return "?";
}

void setSink(Sink sink) {
  std::lock_guard lock(sinkMutex());
  sinkSlot() = std::move(sink);
}

void write(Component c, const char* fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  // vsnprintf returns the length before truncation: a 1,500-byte line gives n 1500, so len becomes
  // 1023, the bytes actually held before the terminating zero.
  std::size_t len = static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf - 1;
  // The sink runs with the mutex held, so lines from different threads are never interleaved and
  // setSink() waits for a call in progress.
  std::lock_guard lock(sinkMutex());
  if (sinkSlot())
    sinkSlot()(c, std::string_view(buf, len));
  else
    defaultSink(c, std::string_view(buf, len));
}

bool RateLimit::allow() {
  unsigned long n = count_.fetch_add(1, std::memory_order_relaxed);
  // With burst 10 and every 1000, counts 0 to 9 pass as the burst, then 10, 1010, 2010 and so on.
  return n < burst_ || (n - burst_) % every_ == 0;
}

}  // namespace vyx::log
