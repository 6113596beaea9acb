// What a session reports to its panel. The Qt panel (Main_Dialog) implements
// it by posting every change to the main thread without waiting; tests, the
// probe and the benchmark implement it headless. Every method may be called
// from any session thread.
#pragma once
#include <string>

#include "media/channel_view.h"
#include "session/channel_status.h"

namespace vyx {

// The panel states of a live session as the user sees them.
//   Idle:       button "Connect", enabled; fields enabled; progress stopped
//   Connecting: button "Connecting...", disabled; fields disabled; progress running
//   Connected:  button "Disconnect", enabled; fields disabled; progress stopped
enum class ConnState { Idle, Connecting, Connected };

class PanelPort : public ViewPort {
 public:
  // The status line (m_textField_Time).
  virtual void showStatus(const std::string& text) = 0;
  // Connect button title and enabled state, progress indicator, the four fields.
  // Connected once the session is up; Idle exactly once at the end of each
  // start (see LiveSessionControl::start). The panel ignores a Connecting or
  // Connected report that arrives after the user has asked the session to stop.
  virtual void showConnState(ConnState state) = 0;
  // The entry/setup button follows the connection state.
  virtual void alterEntrySetupButton() = 0;
  // The DVR's status of a channel changed (keep-alive reply, motion event);
  // from the receive thread. The panel clears what it shows when the session
  // reports Idle.
  virtual void showChannelStatus(int /*ch*/, const ChannelStatus& /*status*/) {}
};

}  // namespace vyx
