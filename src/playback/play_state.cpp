/*
 * Maps play-state codes to their display text and motion direction, and to the code each playback
 * button sends next. It also converts between recorded and shown times across the daylight-saving
 * window. Every function depends only on its arguments. The REW and FF ladders double the speed on
 * each press up to x16 and then start again at x1.
 */
#include "playback/play_state.h"

namespace vyx::play {

std::string_view text(int code) {
  switch (code) {
    case kStopped: return "Stopped";
    case kPlay: return "Play (X1)";
    case kRew1: return "REW X1";
    case kFf1: return "FF X1";
    case kRew2: return "REW X2";
    case kRew4: return "REW X4";
    case kRew8: return "REW X8";
    case kFf2: return "FF X2";
    case kFf4: return "FF X4";
    case kFf8: return "FF X8";
    case kRew16: return "REW X16";
    case kFf16: return "FF X16";
    case kPaused: return "Paused";
    case kRew32: return "REW X32";
    default: return {};
  }
}

Direction direction(int code) {
  switch (code) {
    case kPlay:
    case kFf1:
    case kStepForward:
    case kFf2:
    case kFf4:
    case kFf8:
    case kFf16:
      return Direction::Forward;
    case kRew1:
    case kStepBackward:
    case kRew2:
    case kRew4:
    case kRew8:
    case kRew16:
    case kRew32:
      return Direction::Backward;
    default:
      return Direction::None;
  }
}

int nextRewind(int code) {
  if (code == kStopped || code == kPaused) return 0;
  switch (code) {
    case kRew1: return kRew2;
    case kRew2: return kRew4;
    case kRew4: return kRew8;
    case kRew8: return kRew16;
    default: return kRew1;  // x16 wraps to x1; any forward state starts at x1
  }
}

int nextFastForward(int code) {
  if (code == kStopped || code == kPaused) return 0;
  switch (code) {
    case kFf1: return kFf2;
    case kFf2: return kFf4;
    case kFf4: return kFf8;
    case kFf8: return kFf16;
    // As for rewind, x16 and any state not on the FF ladder give x1.
    default: return kFf1;
  }
}

static bool stepOrPaused(int code) {
  return code == kStepForward || code == kStepBackward || code == kPaused;
}

int playPauseTarget(int code) {
  return (code == kStopped || stepOrPaused(code)) ? kPlay : kPaused;
}

int frameStep(int code, bool forward) {
  if (!stepOrPaused(code)) return 0;
  return forward ? kStepForward : kStepBackward;
}

bool frameButtonsEnabled(int code) { return stepOrPaused(code); }

bool speedButtonsEnabled(int code) { return code != kStopped && !stepOrPaused(code); }

std::int32_t shownTime(const std::array<std::int32_t, 16>& times, int code) {
  const Direction dir = direction(code);
  std::int32_t shown = 0;
  for (std::int32_t t : times) {
    // A zero time leaves shown at 0, so the first non-zero time becomes the start. For example,
    // times 0, 100, 90, 120 show 120 when playing forward, 90 backward, and 100 when paused.
    if (shown == 0) {
      shown = t;
    } else if (t != 0) {
      if (dir == Direction::Forward && t > shown) shown = t;
      if (dir == Direction::Backward && t < shown) shown = t;
    }
  }
  return shown;
}

int wireCommand(int code, int current) {
  return (code == kPlay && current == kPlay) ? 0 : code;
}

static bool inWindow(std::int64_t t, std::int64_t begin, std::int64_t end) {
  // Both bounds are excluded, so a time equal to dlsBegin or dlsEnd lies outside the window.
  return begin < t && t < end;
}

std::int64_t shownFromRecorded(std::int64_t recorded, std::int64_t dlsBegin, std::int64_t dlsEnd) {
  return inWindow(recorded, dlsBegin, dlsEnd) ? recorded + kDaylightHour : recorded;
}

std::int64_t recordedForShown(std::int64_t shown, std::int64_t dlsBegin, std::int64_t dlsEnd) {
  // For example, with the window from 1000 to 50000, shown 5600 gives 2000, which is inside, so
  // 2000 is asked for and shows as 5600 again. Shown 1500 gives -2100, which is outside, so 1500
  // is asked for.
  const std::int64_t earlier = shown - kDaylightHour;
  return inWindow(earlier, dlsBegin, dlsEnd) ? earlier : shown;
}

}  // namespace vyx::play
