// Collects the lines of the logging facade while it lives.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "common/log.h"

namespace vyx::test {

class LogCapture {
 public:
  // The sink appends under the mutex because log lines may arrive from other threads; the
  // destructor clears the sink with nullptr.
  LogCapture() {
    log::setSink([this](log::Component, std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  ~LogCapture() { log::setSink(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Only a whole-line match counts, not a substring.
  bool contains(const std::string& line) const {
    std::lock_guard lock(mutex_);
    for (const std::string& l : lines_)
      if (l == line) return true;
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace vyx::test
