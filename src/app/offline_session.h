// OfflineSession: the live session of a client built without the DVR
// protocol. Every Connect ends at once with "Connection Failed"; the panel
// goes back to idle. It has no threads: its reports go through the panel
// port, which posts them to the main thread like any session's.
#pragma once
#include "session/panel_port.h"
#include "session/session_control.h"

namespace vyx {

class OfflineSession final : public LiveSessionControl {
 public:
  explicit OfflineSession(PanelPort& panel) : panel_(panel) {}

  void start(const ConnectParams& params) override;
  void stop() override {}  // start() has already reported its end
  void stopAndWait() override {}
  SessionEnd end() const override;
  void requestLiveTransfer(int, bool) override {}
  void requestPtz(int, int, int) override {}
  bool channelConnected(int) const override { return false; }
  LoginInfo loginInfo() const override { return {}; }
  std::int32_t dvrTime(int) const override { return 0; }
  std::string dvrAddress() const override { return {}; }

 private:
  PanelPort& panel_;
};

}  // namespace vyx
