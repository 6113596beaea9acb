// PaneMenu: the context menu of one pane, opened by the secondary button on
// it. Its items act on that pane's channel, whichever pane is selected (the
// secondary button selects none):
// - Save Snapshot: the channel's picture, as File > Save Snapshot does;
// - Replay last 30 s (live panels): a playback window at the DVR time 30 s
//   ago on the channel, disabled while that time is not known;
// - Record, Record All Shown (live panels): RecordActions for the pane's
//   channel, and for every channel the page shows;
// - Reset Zoom: the pane whole again, disabled while not zoomed;
// - Full Screen: the channel alone on the whole screen (checked while full
//   screen; choosing it then leaves full screen).
//
// Main thread only; a child of the window's DesktopActions.
#pragma once
#include <QObject>
#include <QPoint>

class QMenu;

namespace vyx {

class DesktopActions;
class Main_Dialog;

class PaneMenu : public QObject {
  Q_OBJECT

 public:
  PaneMenu(DesktopActions& actions, Main_Dialog& panel);

  // A new menu of the channel's items, owned by the panel and deleted once
  // it closes; popup() shows it at `globalPos`.
  QMenu* build(int channel);
  void popup(int channel, const QPoint& globalPos);

 private:
  DesktopActions& actions_;
  Main_Dialog& panel_;
};

}  // namespace vyx
