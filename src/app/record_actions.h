// RecordActions: live recording in a live window. File > Record (Ctrl+R)
// starts or stops recording the selected channel; the pane menu's Record
// item does the same for its pane's channel. Each recording is a
// fragmented MP4 file in the export folder (AppSettings::videoFolder()),
// named by the DVR's time (LiveRecordings, src/record), and its pane shows
// a red dot while it records. A disconnect, a new connection (reconnect
// included) and closing the window finish every file properly.
//
// Main thread only. A child of the window's DesktopActions; it reaches the
// frame taps through the panel's live session (recordingTaps()), and never
// after the panel is gone.
#pragma once
#include <QObject>
#include <QPointer>

#include "record/live_recordings.h"

class QAction;
class QMainWindow;

namespace vyx {

class Main_Dialog;

class RecordActions : public QObject {
  Q_OBJECT

 public:
  RecordActions(QMainWindow& window, Main_Dialog& panel, QObject* parent);
  ~RecordActions() override;

  QAction* action() const { return action_; }
  bool recording(int channel) const { return recordings_.recording(channel); }

 public slots:
  // Starts or stops recording `channel`; says why not in the panel's notice.
  void toggle(int channel);
  void toggleSelected();
  // Finishes every file (disconnect, reconnect, close).
  void stopAll();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showState();  // red dots and the action's check mark

  QPointer<Main_Dialog> panel_;
  QMainWindow& window_;
  QAction* action_ = nullptr;
  LiveRecordings recordings_;
};

}  // namespace vyx
