#include "app/offline_session.h"

#include "common/log.h"

namespace vyx {

void OfflineSession::start(const ConnectParams& params) {
  reportNotConnected(panel_, params, "live");
}

void OfflineSession::reportNotConnected(PanelPort& panel, const ConnectParams& params, const char* kind) {
  VYX_LOG(App, "no %s session in this build: %s:%d not connected", kind, params.address.c_str(), params.port);
  panel.showStatus("Connection Failed");
  panel.showConnState(ConnState::Idle);
  panel.alterEntrySetupButton();
}

}  // namespace vyx
