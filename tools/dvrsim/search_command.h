// One ASK_SEARCHTRANSFER as the DVR understood it, and the play-state codes
// it carries (`cmd`): 0 same-play (or stop without a start time), 1 play,
// 2/8/9/10/14/17 rewind x1/x2/x4/x8/x16/x32, 3/11/12/13/15 fast forward
// x1/x2/x4/x8/x16, 4 and 5 one frame forward and backward, 16 pause; 6, 7
// and codes above 17 are not play states.
#pragma once
#include <cstdint>

namespace vyx::dvrsim {

struct SearchCommand {
  int cmd = 0;
  std::uint32_t beginTime = 0;    // seconds since 1970 (DVR wall clock); 0: go on from where playback is
  std::uint32_t endTime = 0;      // 0: none
  bool newForm = false;           // the 36-byte form (tSEARCH_PARAM2) rather than the 28-byte one
  std::uint32_t channelMask = 0;  // new form: channels that send; 0 (and the old form): every channel
  int isSeek = 0;                 // new form, logged only
  int isIframeOnly = 0;           // new form, logged only (every recorded frame is a key frame)
};

namespace play {
inline constexpr int kSamePlay = 0, kPlay = 1, kStepForward = 4, kStepBackward = 5, kPause = 16;
}  // namespace play

// Log name of a code: "same-play", "play", "rew-x2", "ff-x16", "step+", "step-", "pause", or "unknown".
const char* playStateName(int cmd);

// Recorded frames advanced per frame sent while the code plays: 1 for play
// and FF x1, 2..16 for the fast-forward ladder, -1..-32 for rewind; 0 for
// codes that do not stream (steps, pause, same-play, unknown codes).
int playRate(int cmd);

// Whether the DVR accepts the code (0..5 and 8..17).
bool knownPlayState(int cmd);

}  // namespace vyx::dvrsim
