// Main_Dialog: the viewer panel of a live window. It holds the controls of one
// DVR connection (address, port, ID, password, Connect button, status line),
// the sixteen channel panes with their layout, page and selection (through
// ChannelGrid), the twelve PTZ buttons and the once-a-second DVR clock. It
// owns its live session (LiveSessionControl, made by the SessionFactory given
// at construction) and is the session's PanelPort.
//
// Threads:
// - The PanelPort calls (showStatus, showConnState, alterEntrySetupButton,
//   showChannelStatus, getView, getSelectChannel) may come from any thread.
//   The first four post
//   their work to the main thread with a queued invocation and never wait;
//   getView reads the sixteen view pointers, fixed at construction; the
//   selection is atomic (ChannelGrid).
// - Everything else runs on the main thread. Calls into the session return at
//   once (LiveSessionControl contract): Disconnect and window close ask the
//   session to stop and go on; the session reports Idle when its teardown is
//   done. Only the destructor waits for the session's threads.
//
// Connection states as the user sees them (ConnState), plus two of the panel's
// own: Ending, from Disconnect until the session reports Idle. While ending the
// button shows "Connect" but stays disabled, so a new session never starts
// before the previous teardown has finished. Waiting, between a session that
// ended on its own and the next automatic attempt (Reconnector): the button
// shows "Disconnect", enabled, and a press stops the waiting at once.
#pragma once
#include <QDeadlineTimer>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "app/bitmask.h"
#include "app/channel_grid.h"
#include "app/connect_controls.h"
#include "app/discarding_view.h"
#include "app/session_factory.h"
#include "session/panel_port.h"
#include "session/session_control.h"

class QTimer;
namespace Ui {
class Main_Dialog;
}

namespace vyx {

class PaneBox;
class PaneOverlays;
class Reconnector;
class VideoCIView;

// What "Remote Setup" needs to open the DVR's setup page.
struct RemoteSetupRequest {
  int deviceType = 1;  // 1: device type up to 199, 2: above
  QString address;     // the address the session connected to
  int webPort = 0;
  QString name;  // the address field as typed
};

// What an instant replay needs: the DVR as the live panel reached it, the
// channel, and the DVR time to play from.
struct ReplayRequest {
  QString address, port, id, password;  // the connection fields
  int channel = 0;
  std::int64_t time = 0;  // DVR time, seconds since 1970 as UTC
};

// Shows a message box with one "OK" button. Tests replace it to avoid a modal loop.
using AlertFunction = std::function<void(QWidget* parent, const QString& title, const QString& message)>;
// The alert the windows show unless a test replaces it: a modal warning box.
void showModalAlert(QWidget* parent, const QString& title, const QString& message);

class Main_Dialog : public QWidget, public PanelPort {
  Q_OBJECT

 public:
  static constexpr int kChannels = ChannelGrid::kChannels;
  using PanelState = vyx::PanelState;

  // Sets up the controls and the initial values, starts the clock and makes
  // the session with `factory`.
  explicit Main_Dialog(const SessionFactory& factory, QWidget* parent = nullptr);
  // Resets the panel, then waits for the session's threads to finish.
  ~Main_Dialog() override;

  // PanelPort: any thread.
  ChannelView* getView(int channel) override;
  int getSelectChannel() const override { return grid_.getSelectChannel(); }
  void showStatus(const std::string& text) override;
  void showConnState(ConnState state) override;
  void alterEntrySetupButton() override;
  void showChannelStatus(int ch, const ChannelStatus& status) override;

  // Channel grid (main thread). After the grid has moved, pageChanged() lets
  // the session follow the new page.
  bool setSplitMode(int mode, int channel, int group);
  void setSelectChannel(int channel);
  int getSplitMode() const { return grid_.getSplitMode(); }
  int getPrevSplitMode() const { return grid_.getPrevSplitMode(); }
  int getGroupCount() const { return grid_.getGroupCount(); }
  int getPrevGroupCount() const { return grid_.getPrevGroupCount(); }
  void setPrevGroupCount(int count) { grid_.setPrevGroupCount(count); }
  // A double click on the channel's pane: selects it, then layout 1 of it,
  // or back from layout 1 to the layout and page left.
  void toggleSingleChannel(int channel);
  // The pane of a channel, nullptr outside 0..15.
  VideoCIView* imageView(int channel) const;
  const Bitmask& displayChannelMask() const { return m_displayChannelMask; }

  // Connection (main thread).
  // Fills the four connection fields, unless a session is connecting or connected.
  void setConnInfo(const QString& address, const QString& port, const QString& id, const QString& password);
  // True while connecting or connected.
  bool isConnected() const { return state_ == PanelState::Connecting || state_ == PanelState::Connected; }
  // True until the session has reported the end of its last start.
  bool sessionRunning() const { return state_ != PanelState::Idle && state_ != PanelState::Waiting; }
  PanelState panelState() const { return state_; }
  // ASK_PTZCONTROL through the session; pressing while not connected still asks.
  void ptzControl(int channel, int command, int value);
  // Stops the clock and the session (without waiting), hides the panes and
  // drops their pictures. Safe to call more than once.
  virtual void reset();
  void setAlertFunction(AlertFunction alert) { alert_ = std::move(alert); }
  // The DVR time the clock shows: the largest of the channels, 0 when none
  // has reported one.
  std::int32_t dvrClock() const;
  // Shows a message of the panel's own in the status line and holds the
  // clock off it for a few seconds.
  void showNotice(const QString& text);

  // Panes (main thread). The pane of `channel` asks for its context menu.
  void showPaneMenu(int channel, const QPoint& globalPos);
  // Every pane draws its picture at its own aspect ratio (black bars), or
  // stretched to the pane.
  void setKeepAspect(bool on);
  // The DVR's status badges, the disk space and Stream Info (main thread).
  PaneOverlays* overlays() const { return overlays_; }

  // Instant replay (main thread). A live panel offers it; it can replay
  // while connected once the DVR's time is known.
  static constexpr int kReplaySeconds = 30;
  bool offersReplay() const { return replays_; }
  bool canReplay() const { return replays_ && state_ == PanelState::Connected && dvrClock() != 0; }
  // Asks for a playback window at the DVR time kReplaySeconds ago on
  // `channel`; nothing when canReplay() is false.
  void requestReplay(int channel);

  // The DVR and login the fields name now (the DNS choice included).
  ConnectParams connectParams() const;
  // The session's frame taps (recording) and the DVR address it talks to.
  FrameTaps* recordingTaps() const { return session_->recordingTaps(); }
  std::string sessionDvrAddress() const { return session_->dvrAddress(); }
  // The current layout page shows the channel's pane, and the session has
  // the channel (Record All Shown).
  bool showsChannel(int channel) const {
    return channel >= 0 && channel < kChannels && grid_.placement(channel).shown && session_->channelConnected(channel);
  }

 public slots:
  // Connect (the address and port fields checked first; a mistake gets an
  // alert and starts nothing), or Disconnect.
  void connectButtonPressed();
  void disconnectButtonPressed();
  void entryButtonPressed();
  // Logs, then asks for a playback window on this panel's DVR.
  void searchButtonPressed();
  void split1ButtonPressed() { setSplitMode(1, 0, 0); }
  void split4ButtonPressed() { setSplitMode(4, 0, 0); }
  void split9ButtonPressed() { setSplitMode(9, 0, 0); }
  void split10ButtonPressed() { setSplitMode(10, 0, 0); }
  void split16ButtonPressed() { setSplitMode(16, 0, 0); }
  // The clock: shows the largest DVR time of the channels, once a second.
  virtual void timerProc();

 signals:
  // The site-book face of the entry button was pressed: open the site book
  // with this panel as the owner (a chosen site comes back via setConnInfo).
  void siteEntryRequested(vyx::Main_Dialog* owner);
  // "Remote Setup" was pressed by an admin while connected.
  void remoteSetupRequested(const vyx::RemoteSetupRequest& request);
  // The session reported Idle after a start: its teardown is done.
  void sessionEnded();
  // A session is being started with these connection fields.
  void sessionStarting(const QString& address, const QString& port, const QString& id);
  // The Search button: a playback window on this DVR, with these four fields.
  void searchRequested(const QString& address, const QString& port, const QString& id,
                       const QString& password);
  // The secondary button on the pane of `channel`.
  void paneMenuRequested(int channel, const QPoint& globalPos);
  // A playback window of the replay is wanted.
  void replayRequested(const vyx::ReplayRequest& request);
  // canReplay() has changed.
  void replayAvailabilityChanged(bool available);

 protected:
  // For a panel that brings its own kind of session (the playback panel):
  // everything but the session, which the subclass gives with setSession()
  // in its constructor.
  explicit Main_Dialog(QWidget* parent);
  void setSession(std::unique_ptr<LiveSessionControl> session);
  LiveSessionControl& session() const { return *session_; }
  // The grid has moved to another layout or page; the live panel asks the DVR
  // for the video of the channels now shown.
  virtual void pageChanged();
  // The panel state has just changed from `previous` (main thread).
  virtual void panelStateChanged(PanelState previous) { (void)previous; }
  // Whether a session that ends on its own is started again after a wait
  // (live panels); a playback panel keeps the user's own Connect.
  bool reconnects_ = true;
  // Whether the panel offers instant replay (live panels).
  bool replays_ = true;

  void paintEvent(QPaintEvent* event) override;
  // Shows an alert over the panel (AlertFunction).
  void alert(const QString& title, const QString& message) { alert_(this, title, message); }

  std::unique_ptr<Ui::Main_Dialog> ui_;
  std::unique_ptr<ConnectControls> controls_;  // on ui_'s widgets
  Bitmask m_displayChannelMask;
  QTimer* m_timer = nullptr;

 private:
  void startTimer();
  void requestLiveVideoForPage();
  void setState(PanelState state);
  void applyConnState(ConnState state);
  void startSession();
  void stopWaiting();
  void updateReplayAvailability();

  PaneBox* panes_ = nullptr;  // child object, set at construction
  DiscardingView noView_;
  ChannelGrid grid_;
  PanelState state_ = PanelState::Idle;
  AlertFunction alert_;
  Reconnector* reconnector_ = nullptr;
  PaneOverlays* overlays_ = nullptr;  // child object
  QDeadlineTimer noticeHold_;  // the clock stays off the status line until then
  bool replayAvailable_ = false;  // canReplay() as last announced
  std::unique_ptr<LiveSessionControl> session_;
};

}  // namespace vyx
