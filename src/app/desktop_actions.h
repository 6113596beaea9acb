// DesktopActions: the live window's desktop conveniences, beside the menu and
// panel the window already has:
// - File > Save Snapshot (Ctrl+S): the selected channel's picture as PNG into
//   the user's Pictures folder; the status line says where, or why not.
// - View > Full Screen (F11): the video box alone on the whole screen (menu,
//   toolbar and controls hidden); F11 or Esc returns.
// - View > layout items, keys Ctrl+1, Ctrl+4, Ctrl+9, Ctrl+0 (10) and Ctrl+6
//   (16): each presses the panel's layout button, so pressing again turns the
//   page as the button does.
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

class DesktopActions : public QObject {
  Q_OBJECT

 public:
  DesktopActions(QMainWindow& window, Main_Dialog& panel);

  // Gives `window` the size and position of the last live window closed.
  static bool restoreWindowGeometry(QMainWindow& window);

  bool isFullScreen() const { return fullScreen_; }
  QAction* fullScreenAction() const { return fullScreen_a_; }
  DnsServerMenu* dnsServerMenu() const { return dnsServer_; }

 public slots:
  void saveSnapshot();
  void setFullScreen(bool on);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void addLayoutKey(QMenu* menu, int mode, const char* key);

  QMainWindow& window_;
  Main_Dialog& panel_;
  QAction* fullScreen_a_ = nullptr;
  QAction* leaveFullScreen_a_ = nullptr;
  DnsServerMenu* dnsServer_ = nullptr;  // child of the window
  bool fullScreen_ = false;
  bool wasMaximized_ = false;
  QMargins panelMargins_;
  QSize minimumSize_;  // the window's own, lifted while full screen
};

}  // namespace vyx
