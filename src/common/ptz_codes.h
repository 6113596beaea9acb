// PTZ command codes of the DVR protocol (ASK_PTZCONTROL `cmd`). 0 stops any
// movement; the twelve buttons of the live window carry the others.
#pragma once

namespace vyx::ptz {

enum Code : int {
  kStop = 0,
  kUp = 1,
  kDown = 2,
  kLeft = 3,
  kRight = 4,
  kUpLeft = 5,
  kUpRight = 6,
  kDownLeft = 7,
  kDownRight = 8,
  kZoomIn = 9,
  kZoomOut = 10,
  kFocusIn = 11,
  kFocusOut = 12,
};

// Name of a code for logs ("up", "zoom-in"), or "unknown".
inline const char* name(int code) {
  static const char* const kNames[] = {"stop",      "up",         "down",      "left",     "right",
                                       "up-left",   "up-right",   "down-left", "down-right",
                                       "zoom-in",   "zoom-out",   "focus-in",  "focus-out"};
  return code >= 0 && code <= 12 ? kNames[code] : "unknown";
}

}  // namespace vyx::ptz
