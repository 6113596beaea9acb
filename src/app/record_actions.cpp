#include "app/record_actions.h"

#include <algorithm>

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
  const auto add = [&](const QString& text, const char* name, const char* keys) {
    auto* a = new QAction(text, &window);
    a->setObjectName(QLatin1String(name));
    a->setCheckable(true);
    a->setShortcut(QKeySequence(QLatin1String(keys)));
    window.addAction(a);
    return a;
  };
  action_ = add(QStringLiteral("Record"), "actionRecord", "Ctrl+R");
  allShown_ = add(QStringLiteral("Record All Shown"), "actionRecordAllShown", "Ctrl+Shift+R");
  connect(action_, &QAction::triggered, this, &RecordActions::toggleSelected);
  connect(allShown_, &QAction::triggered, this, &RecordActions::toggleAllShown);
  connect(&panel, &Main_Dialog::sessionStarting, this, &RecordActions::stopAll);
  connect(&panel, &Main_Dialog::sessionEnded, this, &RecordActions::stopAll);
  window.installEventFilter(this);
}

RecordActions::~RecordActions() {
  // A panel already gone took its session, and the taps, with it.
  if (!panel_) recordings_.rebind(nullptr);
  stopAll();
}

bool RecordActions::connected() {
  if (!panel_) return false;
  if (panel_->panelState() == Main_Dialog::PanelState::Connected) return true;
  panel_->showNotice(QStringLiteral("Connect first: there is nothing to record."));
  return false;
}

bool RecordActions::start(int channel, QString* error) {
  const QString folder = AppSettings::videoFolder();
  if (folder == AppSettings::defaultVideoFolder()) QDir().mkpath(folder);
  recordings_.rebind(panel_->recordingTaps());
  std::string why;
  if (recordings_.start(channel, folder.toStdString(), panel_->sessionDvrAddress(), panel_->dvrClock(), &why))
    return true;
  *error = QString::fromStdString(why);
  return false;
}

QString RecordActions::stop(int channel) {
  const RecordingResult r = recordings_.stop(channel);
  return r.path.empty() ? QStringLiteral("CH-%1: nothing was recorded.").arg(channel + 1)
                        : QStringLiteral("CH-%1 recorded to %2").arg(channel + 1).arg(QString::fromStdString(r.path));
}

void RecordActions::toggle(int channel) {
  if (!panel_) return;
  if (recordings_.recording(channel)) {
    panel_->showNotice(stop(channel));
  } else if (connected()) {
    QString error;
    panel_->showNotice(start(channel, &error)
                           ? QStringLiteral("Recording CH-%1 into %2").arg(channel + 1).arg(AppSettings::videoFolder())
                           : error);
  }
  showState();
}

void RecordActions::toggleSelected() {
  if (panel_) toggle(panel_->getSelectChannel());
}

std::vector<int> RecordActions::shownChannels() const {
  std::vector<int> out;
  for (int ch = 0; ch < kMaxChannels; ++ch)
    if (panel_->showsChannel(ch)) out.push_back(ch);
  return out;
}

void RecordActions::toggleAllShown() {
  if (!panel_ || !connected()) {
    showState();
    return;
  }
  const std::vector<int> shown = shownChannels();
  if (allShownRecording()) {
    for (int ch : shown) stop(ch);
    panel_->showNotice(QStringLiteral("Stopped recording %1 channel(s).").arg(shown.size()));
  } else {
    int started = 0;
    QString error;
    for (int ch : shown)
      if (!recordings_.recording(ch) && start(ch, &error)) ++started;
    panel_->showNotice(error.isEmpty() ? QStringLiteral("Recording %1 more channel(s) into %2")
                                             .arg(started)
                                             .arg(AppSettings::videoFolder())
                                       : error);
  }
  showState();
}

void RecordActions::stopAll() {
  const auto results = recordings_.stopAll();
  for (const RecordingResult& r : results)
    VYX_LOG(App, "recording of ch %d finished: %s", r.channel + 1, r.path.c_str());
  showState();
}

bool RecordActions::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_ && event->type() == QEvent::Close) stopAll();
  return QObject::eventFilter(watched, event);
}

bool RecordActions::allShownRecording() const {
  if (!panel_) return false;
  const std::vector<int> shown = shownChannels();
  return !shown.empty() && std::all_of(shown.begin(), shown.end(), [this](int ch) { return recordings_.recording(ch); });
}

void RecordActions::showState() {
  if (!panel_) return;
  for (int ch = 0; ch < kMaxChannels; ++ch)
    if (VideoCIView* v = panel_->imageView(ch)) v->setRecording(recordings_.recording(ch));
  action_->setChecked(recordings_.recording(panel_->getSelectChannel()));
  allShown_->setChecked(allShownRecording());
}

}  // namespace vyx
