// Sends the logging facade's lines to standard error as "[component] line",
// for a tool's --verbose.
#pragma once

namespace vyx::tools {

void logToStderr();

}  // namespace vyx::tools
