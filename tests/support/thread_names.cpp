/*
 * Reads the comm file of each entry under /proc/self/task, one per thread. The error code is
 * swallowed, so an unreadable task directory gives an empty list.
 */
#include "thread_names.h"

#include <filesystem>
#include <fstream>

namespace vyx::test {

std::vector<std::string> threadNames() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream in(task.path() / "comm");
    std::string name;
    std::getline(in, name);
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace vyx::test
