/*
 * Adds the Record action to a live window and keeps one LiveRecordings per window. Toggling starts
 * or stops a channel's file and reports the outcome in the panel's notice. A session start, a
 * session end and the window's Close event all call stopAll. After each change, showState redraws
 * the pane dots and the action's check mark. The panel is held through a QPointer, so every entry
 * point first checks it is still there.
 */
#include "app/record_actions.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QMainWindow>

#include "app/app_settings.h"
#include "app/main_dialog.h"
#include "app/video_ci_view.h"
#include "common/log.h"

namespace vyx {

RecordActions::RecordActions(QMainWindow& window, Main_Dialog& panel, QObject* parent)
    : QObject(parent), panel_(&panel), window_(window) {
  action_ = new QAction(QStringLiteral("Record"), &window);
  action_->setObjectName(QStringLiteral("actionRecord"));
  action_->setCheckable(true);
  action_->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
  connect(action_, &QAction::triggered, this, &RecordActions::toggleSelected);
  window.addAction(action_);
  // A new session, including a reconnect, finishes the old session's files before its taps go
  // away.
  connect(&panel, &Main_Dialog::sessionStarting, this, &RecordActions::stopAll);
  connect(&panel, &Main_Dialog::sessionEnded, this, &RecordActions::stopAll);
  // The filter sees the window's Close event (see eventFilter), so the files are finished before
  // the window goes.
  window.installEventFilter(this);
}

RecordActions::~RecordActions() {
  // A panel already gone took its session, and the taps, with it.
  if (!panel_) recordings_.rebind(nullptr);
  stopAll();
}

void RecordActions::toggle(int channel) {
  if (!panel_) return;
  if (recordings_.recording(channel)) {
    const RecordingResult r = recordings_.stop(channel);
    // Channels are shown from 1: channel 0 prints as CH-1. An empty result path means no file was
    // written.
    panel_->showNotice(r.path.empty() ? QStringLiteral("CH-%1: nothing was recorded.").arg(channel + 1)
                                      : QStringLiteral("CH-%1 recorded to %2").arg(channel + 1).arg(QString::fromStdString(r.path)));
  } else if (panel_->panelState() != Main_Dialog::PanelState::Connected) {
    panel_->showNotice(QStringLiteral("Connect first: there is nothing to record."));
  } else {
    const QString folder = AppSettings::videoFolder();
    // Only the default folder is created here. A folder the user chose is passed on as it is.
    if (folder == AppSettings::defaultVideoFolder()) QDir().mkpath(folder);
    // The taps are taken from the panel's current session at each start, because the session
    // behind the panel can change between recordings.
    recordings_.rebind(panel_->recordingTaps());
    std::string error;
    if (recordings_.start(channel, folder.toStdString(), panel_->sessionDvrAddress(), panel_->dvrClock(), &error))
      panel_->showNotice(QStringLiteral("Recording CH-%1 into %2").arg(channel + 1).arg(folder));
    else
      panel_->showNotice(QString::fromStdString(error));
  }
  // Runs after every branch, including refusals, so the check mark undoes a click that started
  // nothing.
  showState();
}

void RecordActions::toggleSelected() {
  if (panel_) toggle(panel_->getSelectChannel());
}

void RecordActions::stopAll() {
  // Each finished recording comes back with its channel and path, and is logged.
  const auto results = recordings_.stopAll();
  for (const RecordingResult& r : results)
    VYX_LOG(App, "recording of ch %d finished: %s", r.channel + 1, r.path.c_str());
  showState();
}

bool RecordActions::eventFilter(QObject* watched, QEvent* event) {
  // The event is passed on unchanged, so the close itself still happens.
  if (watched == &window_ && event->type() == QEvent::Close) stopAll();
  return QObject::eventFilter(watched, event);
}

void RecordActions::showState() {
  if (!panel_) return;
  for (int ch = 0; ch < kMaxChannels; ++ch)
    if (VideoCIView* v = panel_->imageView(ch)) v->setRecording(recordings_.recording(ch));
  // The check mark follows only the selected channel, so changing the selection does not update it
  // until the next showState.
  action_->setChecked(recordings_.recording(panel_->getSelectChannel()));
}

}  // namespace vyx
