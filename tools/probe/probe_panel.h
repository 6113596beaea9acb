// The probe's panel: the PanelPort of a live session without a window. It
// records the status texts and connection states the session reports, and
// lets the probe's main thread wait for the end of the session.
//
// Threads: the PanelPort calls come from any session thread; the rest from
// the probe's main thread. mutex_ guards the status fields; cv_ signals a
// change of state.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "probe_views.h"
#include "session/panel_port.h"

namespace vyx::probe {

class ProbePanel final : public PanelPort {
 public:
  ProbeViews& views() { return views_; }

  ChannelView* getView(int channel) override { return views_.getView(channel); }
  int getSelectChannel() const override { return views_.getSelectChannel(); }
  void showStatus(const std::string& text) override;
  void showConnState(ConnState state) override;
  void alterEntrySetupButton() override {}

  // The session reached Connected at least once.
  bool reachedConnected() const;
  // Idle was reported: the session's teardown has finished.
  bool ended() const;
  // Waits until Idle was reported or the time passed; true when it ended.
  bool waitForEnd(std::chrono::milliseconds timeout);
  std::string lastStatus() const;
  std::vector<std::string> statusHistory() const;

 private:
  ProbeViews views_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool connected_ = false;
  bool ended_ = false;
  std::vector<std::string> statuses_;
};

}  // namespace vyx::probe
