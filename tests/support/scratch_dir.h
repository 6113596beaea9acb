// One temporary folder per test binary (clip caches, captured output, logs),
// made on first use under /tmp and removed with its contents when the binary
// exits.
#pragma once
#include <string>

namespace vyx::test {

const std::string& scratchDir();

}  // namespace vyx::test
