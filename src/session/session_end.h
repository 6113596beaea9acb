// How a session ended, as its driver reports it once the teardown is done.
// Scripts (the probe's exit status) and callers decide on the reason and the
// login result, never on the text, which is for people.
//
// Plain value; the drivers fill it on their own thread and hand out copies
// under their lock.
#pragma once
#include <cstdint>
#include <string>

namespace vyx {

class SessionState;

enum class EndReason {
  None,           // no session has ended yet
  Stopped,        // the user (or the probe) stopped it, wherever it was
  Refused,        // the DVR refused the login (loginResult), or the DDNS service the name
  ConnectFailed,  // it never came up: connect, DDNS request, handshake, a reply that never came
  Lost,           // it came up and then ended by itself (connection lost, an unreadable reply)
};

// "stopped", "refused", "connect-failed", "lost"; "none".
const char* endReasonName(EndReason reason);

// What a driver itself learnt on its thread while it ran one session.
struct DriverOutcome {
  EndReason failReason = EndReason::None;  // what the driver itself failed with; None when it did not fail
  bool cameUp = false;                     // the session reached Connected
  bool ddnsFailed = false;                 // the DDNS service gave no address for the name
};

struct SessionEnd {
  EndReason reason = EndReason::None;
  std::int32_t loginResult = 0;  // result code of a refused login (negative); 0 when none
  bool ddnsFailed = false;       // the DDNS service refused the name or could not be asked
  std::string text;              // the end text shown: a refusal, "Connection Failed", "Disconnected", ...

  // The end of a session whose teardown has just finished. A refused login
  // wins over everything else; then the driver's own failure; then a failure
  // another thread raised (m_last_errno), Lost once up, else ConnectFailed;
  // else it was stopped.
  static SessionEnd compose(const SessionState& state, const DriverOutcome& driver, std::string text);
};

}  // namespace vyx
