/*
 * Shows progress either on a terminal or in a log. update() redraws one bar line in place, or
 * prints a new line each time a tenth is reached. finish() ends a drawn bar line. note() calls
 * finish() first, so a message never lands inside the bar.
 */
#include "progress_line.h"

#include <algorithm>
#include <cmath>

namespace vyx::probe {
namespace {
constexpr int kBarWidth = 30;
}

std::string durationText(double seconds) {
  // Rounds to the nearest second and clamps negatives to 0: 3723.4 gives "1:02:03", 123 gives
  // "2:03".
  const long s = std::max(0L, std::lround(seconds));
  char buf[32];
  if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}

ProgressLine::ProgressLine(std::FILE* out, std::string what, bool terminal)
    : out_(out), what_(std::move(what)), terminal_(terminal) {}

void ProgressLine::update(double percent, const std::string& detail) {
  percent = std::clamp(percent, 0.0, 100.0);
  if (terminal_) {
    // Example: 45% fills 13 of the 30 cells (13.5 truncated) and leaves 17 dots.
    const int filled = static_cast<int>(percent / 100.0 * kBarWidth);
    // "\r" returns to the line's start and "\033[K" clears what a longer earlier detail left
    // behind.
    std::fprintf(out_, "\r%s [%s%s] %3d%%  %s\033[K", what_.c_str(), std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(kBarWidth - filled), '.').c_str(), static_cast<int>(percent),
                 detail.c_str());
    drawn_ = true;
  } else {
    const int tenths = static_cast<int>(percent / 10.0);
    // tenthsShown_ starts at -1, so 0% prints once; a later 37% prints "30%", and a 39% after it
    // prints nothing.
    if (tenths <= tenthsShown_) return;
    tenthsShown_ = tenths;
    std::fprintf(out_, "%s: %d%%  %s\n", what_.c_str(), tenths * 10, detail.c_str());
  }
  std::fflush(out_);
}

void ProgressLine::finish() {
  if (terminal_ && drawn_) std::fputs("\n", out_);
  drawn_ = false;
  std::fflush(out_);
}

void ProgressLine::note(const std::string& text) {
  finish();
  std::fprintf(out_, "%s: %s\n", what_.c_str(), text.c_str());
  std::fflush(out_);
}

}  // namespace vyx::probe
