// Collects the lines of the logging facade written while it lives (tests
// only). Installs itself as the sink and restores the default one when it
// goes; lines may come from any thread.
#pragma once
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vyx::test {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Whether a line equal to `line` was written.
  bool contains(std::string_view line) const;
  // Whether some line holds `part`.
  bool containsPart(std::string_view part) const;
  // How many lines equal `line`.
  int count(std::string_view line) const;
  // Every line so far, oldest first.
  std::vector<std::string> lines() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace vyx::test
