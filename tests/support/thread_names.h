// The names of this process's threads (from /proc/self/task/*/comm), for
// tests that check which session threads are still running.
#pragma once
#include <string>
#include <vector>

namespace vyx::test {

std::vector<std::string> threadNames();

}  // namespace vyx::test
