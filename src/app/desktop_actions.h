// DesktopActions: the live window's desktop conveniences, beside the menu and
// panel the window already has:
// - File > Save Snapshot (Ctrl+S): the selected channel's picture as PNG into
//   the user's Pictures folder; the status line says where, or why not.
// - File > Replay last 30 s (R, live windows): the selected channel in a
//   playback window at the DVR time 30 s ago; enabled while the panel can.
// - View > Full Screen (F11): the video box alone on the whole screen (menu,
//   toolbar and controls hidden); F11 or Esc returns.
// - View > Reset Zoom (Esc): the selected pane whole again; when it is not
//   zoomed, Esc leaves full screen.
// - View > Keep Aspect Ratio: pictures at their own aspect with black bars
//   (remembered, for new windows too; off by default).
// - View > Status Badges: the DVR's status on the panes (remembered; on by
//   default); View > Stream Info (I): each pane's stream health, once a
//   second (PaneOverlays).
// - View > layout items, keys Ctrl+1, Ctrl+4, Ctrl+9, Ctrl+0 (10) and Ctrl+6
//   (16): each presses the panel's layout button, so pressing again turns the
//   page as the button does.
// - File > Record (Ctrl+R, live windows): RecordActions.
// - A pane's context menu (PaneMenu).
// - Options > Reconnect Automatically: the remembered reconnect setting.
// - Options > DNS Server (DnsServerMenu): who resolves the DVR names.
// - Remembered per user (AppSettings): the fields of the last Connect, filled
//   into every new window, and the window's size and position, saved on
//   close and restored by restoreWindowGeometry().
//
// Main thread only. Created by the window it serves, and its child.
#pragma once
#include <QMargins>
#include <QObject>
#include <QSize>

class QAction;
class QMenu;
class QMainWindow;

namespace vyx {

class DnsServerMenu;
class Main_Dialog;
class PaneMenu;
class RecordActions;

class DesktopActions : public QObject {
  Q_OBJECT

 public:
  DesktopActions(QMainWindow& window, Main_Dialog& panel);

  // Gives `window` the size and position of the last live window closed.
  static bool restoreWindowGeometry(QMainWindow& window);

  bool isFullScreen() const { return fullScreen_; }
  QAction* fullScreenAction() const { return fullScreen_a_; }
  DnsServerMenu* dnsServerMenu() const { return dnsServer_; }
  // File > Record and the pane menu's Record item (live windows); null in a
  // playback window.
  RecordActions* recordActions() const { return record_; }

 public slots:
  // The selected channel's picture, or `channel`'s.
  void saveSnapshot();
  void saveSnapshot(int channel);
  // Leaving full screen after showChannelFullScreen() returns to the layout
  // and page left for it.
  void setFullScreen(bool on);
  // The channel alone (layout 1, as a double click on its pane), full screen.
  void showChannelFullScreen(int channel);
  // Esc: the selected pane's zoom, else full screen.
  void escape();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void addLayoutKey(QMenu* menu, int mode, const char* key);
  void addOverlayItems(QMenu* view);
  void addReplay(QMenu* file, QAction* before);

  QMainWindow& window_;
  Main_Dialog& panel_;
  QAction* fullScreen_a_ = nullptr;
  QAction* escape_a_ = nullptr;
  QAction* streamInfo_a_ = nullptr;
  PaneMenu* paneMenu_ = nullptr;  // child object
  RecordActions* record_ = nullptr;  // child object
  DnsServerMenu* dnsServer_ = nullptr;  // child of the window
  bool fullScreen_ = false;
  bool singleForFullScreen_ = false;  // layout 1 was entered for full screen
  bool wasMaximized_ = false;
  QMargins panelMargins_;
  QSize minimumSize_;  // the window's own, lifted while full screen
};

}  // namespace vyx
