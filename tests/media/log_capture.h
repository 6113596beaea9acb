// Collects the log lines written while it lives (tests only).
#pragma once
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "common/log.h"

namespace vyx::test {

// Gathers every log line written while an instance lives, for tests to look up by exact text;
// lines arrive from any thread that logs, so both the append and the lookups take the same mutex.
class LogCapture {
 public:
  LogCapture() {
    log::setSink([this](log::Component, std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  // Clears the sink so the lambda, which holds this, is not called after the capture is gone.
  ~LogCapture() { log::setSink(nullptr); }

  bool contains(const std::string& line) const {
    std::lock_guard lock(mutex_);
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
  }
  int count(const std::string& line) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(lines_.begin(), lines_.end(), line));
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace vyx::test
