/*
 * Turns what a finished session left behind into one end reason, and names each reason for log
 * lines.
 */
#include "session/session_end.h"

#include "session/session_state.h"

namespace vyx {

const char* endReasonName(EndReason reason) {
  switch (reason) {
    case EndReason::Stopped:
      return "stopped";
    case EndReason::Refused:
      return "refused";
    case EndReason::ConnectFailed:
      return "connect-failed";
    case EndReason::Lost:
      return "lost";
    case EndReason::None:
      break;
  }
  return "none";
}

SessionEnd SessionEnd::compose(const SessionState& state, const DriverOutcome& driver, std::string text) {
  SessionEnd e;
  e.text = std::move(text);
  e.ddnsFailed = driver.ddnsFailed;
  e.loginResult = state.loginResult();
  // A negative login result gives Refused even when the driver recorded its own failure. A failure
  // raised by another thread counts as Lost only once the driver had reached Connected.
  if (e.loginResult < 0)
    e.reason = EndReason::Refused;
  else if (driver.failReason != EndReason::None)
    e.reason = driver.failReason;
  else if (state.sessionFailed())
    e.reason = driver.cameUp ? EndReason::Lost : EndReason::ConnectFailed;
  else
    e.reason = EndReason::Stopped;
  return e;
}

}  // namespace vyx
