// TimelineScale: the arithmetic of the day timeline (DayTimeline), apart
// from any widget: which part of the day a bar of `width` pixels shows, time
// to x and back, the marks and their labels.
//
// A day is 86,400 seconds (the DVR's wall clock carried as UTC has no
// daylight-saving days of 23 or 25 hours). Three levels: the whole day, one
// hour and ten minutes. A zoomed level shows a window of the day, centred on
// a time of the caller's choice (the marker) and clamped to the day, so the
// window never runs past 00:00 or 24:00.
//
// Marks: the day level marks every hour, the hour level every 5 minutes, the
// ten-minute level every minute; the labelled marks are as far apart as
// their texts need (kMinLabelSpacing), at a round step of the level.
//
// Not thread-safe; the timeline uses it on the main thread.
#pragma once
#include <string>
#include <vector>

namespace vyx {

class TimelineScale {
 public:
  static constexpr int kDaySeconds = 86400;
  static constexpr double kMinLabelSpacing = 44.0;  // pixels between label centres

  enum class Level { Day, Hour, TenMinutes };
  // Seconds a level shows: 86,400, 3,600 or 600.
  static int span(Level level);

  void setWidth(double pixels) { width_ = pixels > 0 ? pixels : 0; }
  double width() const { return width_; }
  Level level() const { return level_; }
  // The window shown: from start() to start() + span(level()), seconds after 00:00.
  int start() const { return start_; }
  int end() const { return start_ + span(level_); }

  // Zooms `steps` levels in (positive) or out (negative), stopping at the
  // day and at ten minutes, centred on `centre`; false when the level stays.
  bool zoom(int steps, double centre);
  // Keeps `seconds` in view: a time outside the window centres the window on
  // it (clamped to the day).
  void follow(double seconds);

  // x of a time (outside 0..width when the time is outside the window).
  double xAt(double seconds) const;
  // The whole second at x: clamped to the window, and to the day's last
  // second (24:00 belongs to the next day).
  int timeAt(double x) const;

  struct Mark {
    int seconds;
    double x;
    bool labelled;
  };
  // The marks inside the window, left to right, its edges included.
  std::vector<Mark> marks() const;

  // "HH:MM" of a mark, "HH:MM:SS" of a chosen time.
  static std::string markText(int seconds);
  static std::string timeText(int seconds);

 private:
  void centreOn(double seconds);

  double width_ = 0;
  Level level_ = Level::Day;
  int start_ = 0;
};

}  // namespace vyx
