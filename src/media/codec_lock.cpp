/*
 * Provides the process-wide codec mutex and installs, once, a library log callback that sends
 * warnings and worse to the Media log under a shared rate limit.
 */
#include "media/codec_lock.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/log.h"

extern "C" {
#include <libavutil/log.h>
}

namespace vyx {
namespace {

log::RateLimit& codecLogLimit() {
  static log::RateLimit limit(20, 1000);
  return limit;
}

void codecLogCallback(void* avcl, int level, const char* fmt, va_list vl) {
  // Larger libav levels are less severe, so the level test drops info and debug before the limiter
  // is asked and spends none of its allowance.
  if (level > AV_LOG_WARNING || !codecLogLimit().allow()) return;
  char line[512];
  int prefix = 1;
  int n = av_log_format_line2(avcl, level, fmt, vl, line, sizeof line, &prefix);
  if (n < 0) return;
  std::size_t len = std::strlen(line);
  while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = '\0';
  VYX_LOG(Media, "libav: %s", line);
}

}  // namespace

std::mutex& codecLock() {
  static std::mutex m;
  return m;
}

void routeCodecLogs() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(codecLogCallback); });
}

}  // namespace vyx
