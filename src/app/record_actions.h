// RecordActions: live recording in a live window. File > Record (Ctrl+R)
// starts or stops recording the selected channel; the pane menu's Record
// item does the same for its pane's channel. File > Record All Shown
// (Ctrl+Shift+R, also in the pane menu) starts recording every channel the
// layout page shows, or stops them all when all of them record already
// (checked then). Each recording is a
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
#include <QString>
#include <vector>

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
  QAction* allShownAction() const { return allShown_; }
  bool recording(int channel) const { return recordings_.recording(channel); }
  // Every channel the page shows records (and there is one).
  bool allShownRecording() const;

 public slots:
  // Starts or stops recording `channel`; says why not in the panel's notice.
  void toggle(int channel);
  void toggleSelected();
  // Every shown channel of the DVR records, or (all recording) none does.
  void toggleAllShown();
  // Finishes every file (disconnect, reconnect, close).
  void stopAll();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showState();  // red dots and the actions' check marks
  bool connected();  // says why not in the panel's notice
  bool start(int channel, QString* error);
  QString stop(int channel);  // what was kept, in words
  std::vector<int> shownChannels() const;

  QPointer<Main_Dialog> panel_;
  QMainWindow& window_;
  QAction* action_ = nullptr;
  QAction* allShown_ = nullptr;
  LiveRecordings recordings_;
};

}  // namespace vyx
