// ReconnectPolicy: when a live panel reconnects by itself, and after how long.
// Plain logic without Qt; the panel's ReconnectTimer runs the waits.
//
// A series of attempts starts when a session that was up ends on its own (a
// receive or send failure, a DVR that closed or reset the connection, a lost
// keep-alive). It waits 2, 4, 8, 16 s, then 30 s for every further attempt.
// A failed attempt keeps the series going with the next wait; a session that
// is up again ends the series, so its own end starts over at 2 s.
//
// Never reconnected: the user's own end (Disconnect, window close), a refused
// login, a DDNS service that refused the name or could not be asked, and a
// first connection that fails (nothing was up to keep watching, and the user
// is still there to read why). The decision reads the session's structured
// end (reason, login result), never its text.
#pragma once
#include <optional>

#include "session/session_end.h"

namespace vyx {

class ReconnectPolicy {
 public:
  // A session of this panel is up.
  void connected();
  // A session has ended. `byUser`: the user asked for the end. `end`: how the
  // session reports its end. Returns the seconds to wait before the next
  // attempt, or nothing when the panel stays idle (the series ends).
  std::optional<int> sessionEnded(bool byUser, const SessionEnd& end);
  // The user stopped the waiting, or reconnecting was turned off.
  void cancel();
  // Attempts made in the current series (0 when none runs).
  int attempts() const { return attempts_; }

  // True for the ends after which trying again cannot help: a refusal (the
  // DVR's login result or the DDNS service's answer) and a failed DDNS request.
  static bool isFinalEnd(const SessionEnd& end);

 private:
  bool wasConnected_ = false;  // the last session reached Connected
  int attempts_ = 0;
};

}  // namespace vyx
