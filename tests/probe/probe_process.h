// Runs vyx-probe as a child process with its standard output and error
// captured in files of a temporary folder, and waits for it with a limit.
#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace vyx::probe::test {

struct ProbeResult {
  int exitCode = -1;  // -1: did not exit normally, or killed at the limit
  bool timedOut = false;
  std::string out, err;
};

// The test binary's scratch folder (tests/support).
inline const std::string& scratchDir() { return vyx::test::scratchDir(); }

ProbeResult runProbe(const std::vector<std::string>& args, std::chrono::seconds limit);

}  // namespace vyx::probe::test
