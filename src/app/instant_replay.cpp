#include "app/instant_replay.h"

#include "app/calendar_dates.h"
#include "app/search_dialog.h"
#include "common/log.h"

namespace vyx {

namespace {

constexpr std::int64_t kDay = 86400;

std::int64_t dayOf(std::int64_t time) {
  const std::int64_t r = time % kDay;
  return time - (r < 0 ? r + kDay : r);
}

}  // namespace

InstantReplay::InstantReplay(SearchDialog& dialog, int channel, std::int64_t time)
    : QObject(&dialog), dialog_(dialog), channel_(channel), time_(time), dayStart_(dayOf(time)) {}

void InstantReplay::start() {
  if (step_ != Step::Idle) return;
  if (dialog_.panelState() != Main_Dialog::PanelState::Idle) {
    finish(Step::GaveUp, "the window is in use");
    return;
  }
  VYX_LOG(App, "replay: CH-%d from %lld", channel_ + 1, static_cast<long long>(time_));
  connect(&dialog_, &SearchDialog::sessionReady, this, &InstantReplay::sessionReady);
  connect(&dialog_, &SearchDialog::timeLineAnswered, this, &InstantReplay::timeLineAnswered);
  connect(&dialog_, &Main_Dialog::sessionEnded, this, [this] { finish(Step::GaveUp, "the session ended"); });
  dialog_.setSelectChannel(channel_);
  // A new window shows 16 panes: the change to layout 1 shows the channel.
  if (dialog_.getSplitMode() != 1) dialog_.setSplitMode(1, channel_, 0);
  step_ = Step::Connecting;
  dialog_.connectButtonPressed();
  if (!dialog_.sessionRunning()) finish(Step::GaveUp, "the window did not connect");
}

void InstantReplay::sessionReady() {
  if (step_ != Step::Connecting) return;
  step_ = Step::PickingDay;
  CalendaCtrl* cal = dialog_.calendar();
  cal->setMonth(calendar::extractYear(dayStart_), calendar::extractMonth(dayStart_));
  cal->clickDay(calendar::extractDay(dayStart_));
}

void InstantReplay::timeLineAnswered() {
  if (step_ != Step::PickingDay) return;
  if (dialog_.calendar()->getSelectedDate() != dayStart_) {
    finish(Step::GaveUp, "another day was picked");
    return;
  }
  dialog_.goToTimeOfDay(static_cast<int>(time_ - dayStart_));
  finish(Step::Done, "playing");
}

void InstantReplay::finish(Step step, const char* why) {
  if (step_ == Step::Done || step_ == Step::GaveUp) return;
  step_ = step;
  VYX_LOG(App, "replay: %s", why);
  disconnect(&dialog_, nullptr, this, nullptr);
  emit finished(step == Step::Done);
  deleteLater();
}

}  // namespace vyx
