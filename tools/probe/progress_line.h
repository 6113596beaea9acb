// Progress of an export or a recording on standard error: on a terminal one
// line redrawn in place with a bar, otherwise (a log, a pipe) one line each
// time another tenth is reached, so a script's log stays short.
//
// One thread (the probe's main thread).
#pragma once
#include <cstdio>
#include <string>

namespace vyx::probe {

class ProgressLine {
 public:
  // `what`: "export" or "record"; terminal: draw a bar in place.
  ProgressLine(std::FILE* out, std::string what, bool terminal);

  // percent 0..100; detail: the time reached and the time left, in words.
  void update(double percent, const std::string& detail);
  // Ends the bar's line (a terminal), so what follows starts on its own.
  void finish();
  // A message between progress lines.
  void note(const std::string& text);

 private:
  std::FILE* out_;
  std::string what_;
  bool terminal_;
  int tenthsShown_ = -1;
  bool drawn_ = false;
};

// "1:02:03" / "2:03" for a count of seconds (0 below 0).
std::string durationText(double seconds);

}  // namespace vyx::probe
