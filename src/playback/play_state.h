// The play-state codes of a playback panel (currPlaySpeed) and the rules the
// playback controls follow: their texts, the REW and FF ladders, which
// buttons a state enables, and which playback time the panel shows. Pure
// functions, no Qt: the Qt panel and the probe apply the same rules.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace vyx::play {

// The codes are also the `cmd` of the search transfer command on the wire.
enum Code : int {
  kStopped = 0,
  kPlay = 1,
  kRew1 = 2,
  kFf1 = 3,
  kStepForward = 4,
  kStepBackward = 5,
  kRew2 = 8,
  kRew4 = 9,
  kRew8 = 10,
  kFf2 = 11,
  kFf4 = 12,
  kFf8 = 13,
  kRew16 = 14,
  kFf16 = 15,
  kPaused = 16,
  kRew32 = 17,
};

enum class Direction { None, Forward, Backward };

// The text shown for a code ("Play (X1)", "FF X2", "Paused", ...); empty for
// the codes that leave the text unchanged (4 to 7) and for unknown codes.
std::string_view text(int code);
Direction direction(int code);

// The code the REW (FF) button sends from `code`; 0 when the button does
// nothing in that state (stopped or paused).
int nextRewind(int code);
int nextFastForward(int code);
// The code the play/pause button sends: Play (1) from 0, 4, 5 and 16, else
// Pause (16).
int playPauseTarget(int code);
// The code a frame-step button sends (forward: 4, backward: 5); 0 when
// stepping is not allowed (only from 4, 5 and 16).
int frameStep(int code, bool forward);

// Buttons that searchTransfer:: enables after sending `code`.
bool frameButtonsEnabled(int code);  // 4, 5, 16
bool speedButtonsEnabled(int code);  // anything but 0, 4, 5, 16

// The playback time the panel's timer shows from the channels' times (0 =
// none): the first non-zero time, then the latest one when the state plays
// forward, the earliest when backward.
std::int32_t shownTime(const std::array<std::int32_t, 16>& times, int code);

// The search-transfer `cmd` for `code` given the current state: 0 for
// "same play" (Play while already playing at X1), else the code.
int wireCommand(int code, int current);

// The daylight-saving hour. The DVR records on its standard clock; inside a
// day's window (dls_begin < recorded < dls_end, the bounds in recorded time
// as the time-line reply gives them) its wall clock shows one hour more. The
// receive loop shows sender-report times that way, and Go asks for the
// recorded time whose shown time is the typed one.
inline constexpr std::int64_t kDaylightHour = 3600;
std::int64_t shownFromRecorded(std::int64_t recorded, std::int64_t dlsBegin, std::int64_t dlsEnd);
// The recorded time to ask for so that `shown` is shown: an hour earlier when
// that earlier time lies inside the window, else the time itself. A time in
// the hour the wall clock skips when the window opens (dls_begin < shown <=
// dls_begin + 1 h) is shown by no recording: it is asked for as typed and
// shown an hour later, as the DVR's clock read then; the hour repeated when
// the window closes is played from its first pass.
std::int64_t recordedForShown(std::int64_t shown, std::int64_t dlsBegin, std::int64_t dlsEnd);

}  // namespace vyx::play
