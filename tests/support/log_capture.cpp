/*
 * Records each line the logging facade emits into a mutex-guarded vector while a LogCapture lives.
 * The constructor installs a sink lambda that captures this, and the destructor hands setSink a
 * null sink, so the object must outlive any logging it is meant to see. Every query locks the same
 * mutex the sink takes.
 */
#include "log_capture.h"

#include <algorithm>

#include "common/log.h"

namespace vyx::test {

LogCapture::LogCapture() {
  log::setSink([this](log::Component, std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  });
}

LogCapture::~LogCapture() { log::setSink(nullptr); }

bool LogCapture::contains(std::string_view line) const { return count(line) > 0; }

bool LogCapture::containsPart(std::string_view part) const {
  std::lock_guard lock(mutex_);
  return std::any_of(lines_.begin(), lines_.end(),
                     [part](const std::string& l) { return l.find(part) != std::string::npos; });
}

int LogCapture::count(std::string_view line) const {
  std::lock_guard lock(mutex_);
  // Whole-line equality only: a line with extra text around the expected one is not counted, which
  // is what containsPart is for.
  return static_cast<int>(std::count(lines_.begin(), lines_.end(), line));
}

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

}  // namespace vyx::test
