/*
 * Installs a sink that prints each line with its component name. The %.*s format is used because
 * the string_view need not be null-terminated.
 */
#include "stderr_log.h"

#include <cstdio>
#include <string_view>

#include "common/log.h"

namespace vyx::tools {

void logToStderr() {
  log::setSink([](log::Component c, std::string_view line) {
    std::fprintf(stderr, "[%s] %.*s\n", log::componentName(c), static_cast<int>(line.size()), line.data());
  });
}

}  // namespace vyx::tools
