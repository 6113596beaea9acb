/*
 * Fails every live connect at once: start() logs the address and puts the panel back to idle with
 * "Connection Failed", and end() reports the same failure.
 */
#include "app/offline_session.h"

#include "common/log.h"

namespace vyx {

void OfflineSession::start(const ConnectParams& params) {
  VYX_LOG(App, "no live session in this build: %s:%d not connected", params.address.c_str(), params.port);
  panel_.showStatus("Connection Failed");
  panel_.showConnState(ConnState::Idle);
  panel_.alterEntrySetupButton();
}

SessionEnd OfflineSession::end() const {
  return SessionEnd{EndReason::ConnectFailed, 0, false, "Connection Failed"};
}

}  // namespace vyx
