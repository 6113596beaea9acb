/*
 * Maps between seconds of the day and pixels of the timeline bar. The level sets the span, start_
 * is the window's left edge in seconds, and width_ is the bar's width in pixels. zoom and follow
 * move start_ only through centreOn, which keeps the window inside the day. xAt, timeAt and marks
 * read those three fields; with a zero width, marks is empty and timeAt returns start.
 */
#include "app/timeline_scale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace vyx {

namespace {

struct LevelMarks {
  int mark;                       // seconds between marks
  std::array<int, 4> labelSteps;  // candidate seconds between labels, smallest first
};

LevelMarks marksOf(TimelineScale::Level level) {
  switch (level) {
    // At the hour level, marks fall every 5 minutes and labels every 5, 10, 15 or 30 minutes.
    case TimelineScale::Level::Hour: return {300, {300, 600, 900, 1800}};
    case TimelineScale::Level::TenMinutes: return {60, {60, 120, 300, 600}};
    // Day falls through to the return after the switch, which also serves any value outside the
    // enum.
    case TimelineScale::Level::Day: break;
  }
  return {3600, {3600, 7200, 10800, 21600}};
}

int levelIndex(TimelineScale::Level level) {
  return static_cast<int>(level);
}

}  // namespace

int TimelineScale::span(Level level) {
  switch (level) {
    case Level::Day: return kDaySeconds;
    case Level::Hour: return 3600;
    case Level::TenMinutes: return 600;
  }
  return kDaySeconds;
}

bool TimelineScale::zoom(int steps, double centre) {
  // The enum order Day, Hour, TenMinutes makes positive steps zoom in; from Hour, +5 stops at
  // TenMinutes and -5 at Day.
  const int next = std::clamp(levelIndex(level_) + steps, levelIndex(Level::Day), levelIndex(Level::TenMinutes));
  if (next == levelIndex(level_)) return false;
  level_ = static_cast<Level>(next);
  centreOn(centre);
  return true;
}

void TimelineScale::follow(double seconds) {
  if (seconds < start_ || seconds > end()) centreOn(seconds);
}

void TimelineScale::centreOn(double seconds) {
  const int s = span(level_);
  // At the hour level, centring on 600 gives -1200, clamped to 0; centring on 85800 gives 84000,
  // clamped to 82800 so the window ends at 86400.
  start_ = std::clamp(static_cast<int>(std::lround(seconds - s / 2.0)), 0, kDaySeconds - s);
}

double TimelineScale::xAt(double seconds) const {
  return (seconds - start_) * width_ / span(level_);
}

int TimelineScale::timeAt(double x) const {
  if (width_ <= 0) return start_;
  // x is clamped to the bar, so the result stays between start and the window's end.
  const double t = start_ + std::clamp(x, 0.0, width_) * span(level_) / width_;
  // The x of a whole second gives that second back, rounding errors aside.
  return std::min(static_cast<int>(std::floor(t + 1e-6)), kDaySeconds - 1);
}

std::vector<TimelineScale::Mark> TimelineScale::marks() const {
  std::vector<Mark> out;
  if (width_ <= 0) return out;
  const LevelMarks m = marksOf(level_);
  const double perSecond = width_ / span(level_);
  int labelStep = m.labelSteps.back();
  // Takes the first step whose labels fall at least kMinLabelSpacing apart, or the largest step if
  // none does. For a day on 600 pixels, 3600 seconds gives 25 pixels and 7200 gives 50, so labels
  // fall every 2 hours.
  for (int step : m.labelSteps)
    if (step * perSecond >= kMinLabelSpacing) {
      labelStep = step;
      break;
    }
  // The window starts at any second: the first mark is the next whole step.
  for (int t = (start_ + m.mark - 1) / m.mark * m.mark; t <= end(); t += m.mark)
    out.push_back({t, xAt(t), t % labelStep == 0});
  return out;
}

std::string TimelineScale::markText(int seconds) {
  char text[8];
  // % 100 keeps the hour to two digits so the text fits the buffer; 86400 reads "24:00".
  std::snprintf(text, sizeof text, "%02d:%02d", seconds / 3600 % 100, seconds / 60 % 60);
  return text;
}

std::string TimelineScale::timeText(int seconds) {
  char text[12];
  // 12 bytes hold "HH:MM:SS" and its terminator.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600 % 100, seconds / 60 % 60, seconds % 60);
  return text;
}

}  // namespace vyx
