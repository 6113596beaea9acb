// ExportDialog: File > Export Video… of a playback window (and the Export
// button beside its playback controls). The channels as check boxes (the
// selected one ticked; "All shown" ticks the panes shown), From and To
// (defaults: the time shown and five minutes later, as the DVR's clock
// shows them), the folder (remembered in AppSettings; the user's Videos
// folder under "VYX" at first), Export. The export runs its own playback
// session in the background (ExportSession), so the window goes on
// playing; the progress bar shows the percentage, the label the recorded
// time reached and the time left; Cancel stops it and keeps a playable
// "-partial" file. The end, and anything that stops a channel, is told in
// the label.
//
// Main thread only: the export's reports come from its own thread and are
// posted here. Closing the dialog cancels a running export and waits for
// it to finish its files.
#pragma once
#include <QDateTime>
#include <QDialog>
#include <memory>

#include "export/export_listener.h"
#include "export/export_session.h"

namespace Ui {
class ExportDialog;
}

namespace vyx {

class ExportDialog : public QDialog {
  Q_OBJECT

 public:
  struct Setup {
    ConnectParams dvr;
    int channelCount = 16;      // the DVR's channels: the others cannot be ticked
    int selected = 0;           // ticked at first
    std::uint32_t shownMask = 1;  // "All shown"
    std::int64_t shownTime = 0;   // From's default (DVR wall clock, UTC as written); 0: now
  };
  ExportDialog(Setup setup, PlaybackSessionOptions options, QWidget* parent = nullptr);
  ~ExportDialog() override;

  // The request the fields make now.
  ExportRequest request() const;
  bool running() const { return running_; }
  QString statusText() const;
  int progressValue() const;

 public slots:
  void startExport();
  void cancelOrClose();
  void tickAllShown();

 signals:
  void exportFinished(const vyx::ExportResult& result);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  class Listener;
  void showProgress(const ExportProgress& p);
  void showNotice(const QString& text);
  void showEnd(const ExportResult& r);
  void setRunning(bool on);

  std::unique_ptr<Ui::ExportDialog> ui_;
  Setup setup_;
  std::unique_ptr<Listener> listener_;
  std::unique_ptr<ExportSession> export_;
  bool running_ = false;
};

}  // namespace vyx
