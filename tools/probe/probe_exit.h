// The exit status of vyx-probe, which scripts decide on. Taken from how the
// session ended (SessionEnd: reason and login result), never from its texts.
#pragma once
#include <cstdint>

#include "session/session_end.h"

namespace vyx::probe {

enum ProbeExit : int {
  kExitPlayed = 0,         // came up and ended normally: pictures (live), or it played (playback)
  kExitConnectFailed = 1,  // could not connect, the handshake failed, or the session ended by itself
  kExitBadOptions = 2,     // the command line could not be used
  kExitOutputFailed = 3,   // a snapshot or the picture log could not be written
  kExitRefused = 4,        // the DVR refused the login (or the DDNS service the name)
  kExitNoPictures = 5,     // came up, but no channel drew a picture (live)
  kExitIncomplete = 6,     // --export/--record: interrupted, or the DVR sent nothing more before --to
};

// The status of a run: `connected` it reached Connected; `pictures` drawn on
// all channels together (live; playback does not look at it).
int probeExitCode(const SessionEnd& end, bool connected, bool playback, std::uint64_t pictures);

// The "Exit status" paragraph of --help.
const char* probeExitHelp();

}  // namespace vyx::probe
