/*
 * Turns how a session ended and what it showed into the probe's exit status, and holds the help
 * paragraph that lists those statuses for --help.
 */
#include "probe_exit.h"

namespace vyx::probe {

int probeExitCode(const SessionEnd& end, bool connected, bool playback, std::uint64_t pictures) {
  // The order decides overlaps: a refusal is 4 even after connecting, and a lost session is 1 even
  // when pictures arrived.
  if (end.reason == EndReason::Refused) return kExitRefused;
  if (!connected || end.reason == EndReason::ConnectFailed || end.reason == EndReason::Lost)
    return kExitConnectFailed;
  // Playback counts as played once connected, whatever the count; live needs at least one picture,
  // else 5.
  if (playback || pictures > 0) return kExitPlayed;
  return kExitNoPictures;
}

const char* probeExitHelp() {
  return "Exit status:\n"
         "  0  came up and ended normally: pictures arrived (live), or the session played (playback)\n"
         "  1  failed to connect: no connection, a failed handshake, \"Connection Failed\",\n"
         "     or a session that ended by itself\n"
         "  2  bad options\n"
         "  3  a snapshot or the picture log could not be written\n"
         "  4  refused: a login refusal (\"Invalid Password\", \"Client access off\",\n"
         "     \"Device not ready...\", ...) or \"Wrong DDNS\"\n"
         "  5  came up, but no channel drew a picture (live)\n"
         "  6  --export or --record not complete: interrupted, or the DVR sent nothing\n"
         "     more before --to (the files are kept, named -partial)\n"
         "  With --export and --record: 2 also for a channel the DVR lacks or a range it\n"
         "  has not recorded, 3 also for a file that could not be written (a full disk).\n";
}

}  // namespace vyx::probe
