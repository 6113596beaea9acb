/*
 * Turns the viewer panel into a playback panel. It adds the playback controls and a day timeline,
 * hides the camera controls, and wraps a playback session so that Main_Dialog's connect and
 * disconnect run it. Button presses become play-state codes that searchTransfer sends for the
 * displayed channels and shows at once. The session reports through Port, which posts calendar and
 * play-state reports to the dialog's thread. Each timer tick reads the channels' playback times to
 * move the calendar, the timeline and the time field. sessionReady is emitted once per connection,
 * when the panel is Connected and a non-stopped play state has been reported.
 */
#include "app/search_dialog.h"

#include <QDateTime>
#include <QLocale>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <array>

#include "app/calendar_dates.h"
#include "app/playback_panel_session.h"
#include "common/log.h"
#include "playback/play_state.h"
#include "playback/wire_time.h"
#include "ui_main_dialog.h"
#include "ui_search_dialog.h"

namespace vyx {

namespace {
const QString kPlayImage = QStringLiteral("play");
constexpr int kSecondsPerHour = 3600;
}  // namespace

// The port the playback session reports to. The viewer panel's reports go to
// Main_Dialog, which posts them; the playback reports are posted here.
class SearchDialog::Port final : public PlaybackPanelPort {
 public:
  explicit Port(SearchDialog& d) : d_(d) {}

  ChannelView* getView(int channel) override { return d_.getView(channel); }
  int getSelectChannel() const override { return d_.getSelectChannel(); }
  void showStatus(const std::string& text) override { d_.showStatus(text); }
  void showConnState(ConnState state) override { d_.showConnState(state); }
  void alterEntrySetupButton() override { d_.alterEntrySetupButton(); }

  // Posted so that the calendar is only touched on the dialog's thread. The lambda captures the
  // mask by value, so the report need not outlive the call.
  void onLogDate(std::uint32_t dayMask) override {
    QMetaObject::invokeMethod(
        &d_, [d = &d_, dayMask] { d->sui_->m_calenda->onLogDate(static_cast<std::int32_t>(dayMask)); },
        Qt::QueuedConnection);
  }
  // timeLineAnswered is emitted inside the same posted call, after the calendar holds the new
  // bounds, so a listener can read them.
  void onTimeLine(std::int64_t dlsBegin, std::int64_t dlsEnd) override {
    QMetaObject::invokeMethod(
        &d_,
        [d = &d_, dlsBegin, dlsEnd] {
          d->sui_->m_calenda->onTimeLine(dlsBegin, dlsEnd);
          emit d->timeLineAnswered();
        },
        Qt::QueuedConnection);
  }
  void onPlayState(int code) override {
    // The panel's own requests are applied by searchTransfer() itself. A
    // report from a session thread shows the state as it is when the post
    // arrives: the user may have pressed Go since.
    if (QThread::currentThread() == d_.thread()) return;
    QMetaObject::invokeMethod(
        &d_,
        [d = &d_, code] {
          // The state shown is read from the session when the post runs, not the reported code.
          // Nothing is shown unless the panel is still Connected.
          if (d->panelState() == PanelState::Connected) d->applyPlayState(d->currPlaySpeed());
          // Any state other than stopped marks the session as paused. announceWhenReady then fires
          // sessionReady if the panel is already Connected.
          if (code != play::kStopped) {
            d->sessionPaused_ = true;
            d->announceWhenReady();
          }
        },
        Qt::QueuedConnection);
  }

 private:
  SearchDialog& d_;
};

SearchDialog::SearchDialog(const PlaybackSessionFactory& factory, QWidget* parent)
    : Main_Dialog(parent), sui_(std::make_unique<Ui::SearchDialog>()), port_(std::make_unique<Port>(*this)) {
  // Playback restarts only when the user connects again: an automatic
  // reconnect would lose the place and the play state the user chose.
  reconnects_ = false;
  replays_ = false;  // a playback panel is where a replay goes
  // The playback controls sit between the layout buttons and the site book;
  // a playback panel moves no camera and searches from itself.
  auto* controls = new QWidget(ui_->controls);
  sui_->setupUi(controls);
  // Inserting at ptzBox's index puts the playback controls just before the camera box, which is
  // then hidden.
  ui_->controlsLayout->insertWidget(ui_->controlsLayout->indexOf(ui_->ptzBox), controls);
  ui_->ptzBox->hide();
  ui_->m_searchButton->hide();
  VYX_LOG(App, "search Dialog : awakeFromNib");

  playIcon_ = style()->standardIcon(QStyle::SP_MediaPlay);
  pauseIcon_ = style()->standardIcon(QStyle::SP_MediaPause);
  sui_->m_playButton->setIcon(playIcon_);
  sui_->m_rewButton->setIcon(style()->standardIcon(QStyle::SP_MediaSeekBackward));
  sui_->m_ffButton->setIcon(style()->standardIcon(QStyle::SP_MediaSeekForward));
  sui_->m_reverseFrameButton->setIcon(style()->standardIcon(QStyle::SP_MediaSkipBackward));
  sui_->m_fowardFrameButton->setIcon(style()->standardIcon(QStyle::SP_MediaSkipForward));
  connect(sui_->m_playButton, &QPushButton::clicked, this, &SearchDialog::playButtonPressed);
  connect(sui_->m_rewButton, &QPushButton::clicked, this, &SearchDialog::rewButtonPressed);
  connect(sui_->m_ffButton, &QPushButton::clicked, this, &SearchDialog::ffButtonPressed);
  connect(sui_->m_reverseFrameButton, &QPushButton::clicked, this, &SearchDialog::reverseFrameButtonPressed);
  connect(sui_->m_fowardFrameButton, &QPushButton::clicked, this, &SearchDialog::fowardFrameButtonPressed);
  connect(sui_->m_goBackButton, &QPushButton::clicked, this, &SearchDialog::goBackButtonPressed);
  connect(sui_->m_textField_Hour, &QLineEdit::returnPressed, this, &SearchDialog::goBackButtonPressed);
  connect(sui_->m_textField_Minute, &QLineEdit::returnPressed, this, &SearchDialog::goBackButtonPressed);
  connect(sui_->m_textField_Second, &QLineEdit::returnPressed, this, &SearchDialog::goBackButtonPressed);

  auto* exportButton = new QPushButton(QStringLiteral("Export…"), controls);  // beside the controls
  exportButton->setObjectName(QStringLiteral("m_exportVideoButton"));
  sui_->transportRow->addWidget(exportButton);
  connect(exportButton, &QPushButton::clicked, this, &SearchDialog::openExportDialog);

  // The day timeline runs under the video, as wide as it.
  timeline_ = new DayTimeline(this);
  timeline_->setObjectName(QStringLiteral("m_timeline"));
  timeline_->followEnabled(sui_->m_goBackButton);
  // A time picked on the timeline goes through goToTimeOfDay, which is the same path as typing the
  // time and pressing Go.
  connect(timeline_, &DayTimeline::timeChosen, this, &SearchDialog::goToTimeOfDay);
  auto* videoColumn = new QVBoxLayout;
  videoColumn->setSpacing(4);
  // The view box is moved into a column with the timeline below it. The column takes the box's old
  // place in panelLayout with stretch 1, so the video keeps the spare room.
  const int at = ui_->panelLayout->indexOf(ui_->m_viewBox);
  ui_->panelLayout->removeWidget(ui_->m_viewBox);
  videoColumn->addWidget(ui_->m_viewBox, 1);
  videoColumn->addWidget(timeline_);
  ui_->panelLayout->insertLayout(at, videoColumn, 1);

  m_timer->setInterval(kTimerIntervalMs);
  sui_->m_calenda->setPanel(this);
  sui_->m_calenda->setLogDatePI(sui_->m_logDatePI);
  // Nothing to play before a session is connected.
  setGoBackEnabled(false);
  for (QWidget* w : {static_cast<QWidget*>(sui_->m_calenda), static_cast<QWidget*>(sui_->m_playButton),
                     static_cast<QWidget*>(sui_->m_rewButton), static_cast<QWidget*>(sui_->m_ffButton),
                     static_cast<QWidget*>(sui_->m_reverseFrameButton),
                     static_cast<QWidget*>(sui_->m_fowardFrameButton)})
    w->setEnabled(false);

  keys_ = new PlaybackKeys({sui_->m_playButton, sui_->m_fowardFrameButton, sui_->m_reverseFrameButton,
                            sui_->m_ffButton, sui_->m_rewButton, sui_->m_textField_Hour},
                           this);

  // A null factory, or one that returns null, falls back to the default. That default comes from
  // make_unique, so playback_ always has a session.
  std::unique_ptr<PlaybackSessionControl> session = factory ? factory(*port_) : nullptr;
  if (!session) session = defaultPlaybackSessionFactory()(*port_);
  auto panelSession = std::make_unique<PlaybackPanelSession>(std::move(session));
  // playback_ points into the wrapper that setSession takes over. It is kept so that playback-only
  // calls avoid going through LiveSessionControl.
  playback_ = &panelSession->playback();
  setSession(std::move(panelSession));
}

SearchDialog::~SearchDialog() {
  VYX_LOG(App, "search Dialog - dealloc");
  // Inside this destructor, reset() is SearchDialog's own, so the playback controls are disabled
  // as well.
  reset();
  // The session reports to port_ and draws into the views: it ends first.
  session().stopAndWait();
}

int SearchDialog::currPlaySpeed() const {
  return playback_->currPlaySpeed();
}

CalendaCtrl* SearchDialog::calendar() const {
  return sui_->m_calenda;
}

// ---- Play state --------------------------------------------------------------

void SearchDialog::searchTransfer(int code, std::int64_t time) {
  // Requests made while not Connected are dropped, and so is their on-screen state.
  if (panelState() != PanelState::Connected) return;
  // The code applies to every channel set in the display mask. pageChanged relies on this to move
  // playback to a new page.
  playback_->searchTransfer(code, time, static_cast<std::uint32_t>(m_displayChannelMask.mask()));
  // The requested state is shown at once. Port::onPlayState ignores reports made on this thread so
  // they do not show it twice.
  applyPlayState(code);
}

void SearchDialog::applyPlayState(int code) {
  // A code with no text leaves the speed field as it was, while the buttons still follow the code.
  const std::string_view text = play::text(code);
  if (!text.empty())
    sui_->m_textField_currPlaySpeed->setText(
        QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
  const bool frames = play::frameButtonsEnabled(code), speeds = play::speedButtonsEnabled(code);
  sui_->m_fowardFrameButton->setEnabled(frames);
  sui_->m_reverseFrameButton->setEnabled(frames);
  sui_->m_ffButton->setEnabled(speeds);
  sui_->m_rewButton->setEnabled(speeds);
}

// The play button shows one of two images, one named "play"; each press
// swaps them. At rest it shows the other one.
void SearchDialog::swapPlayImages() {
  QPushButton* b = sui_->m_playButton;
  // Example: with imageName "play", the old alternate becomes imageName and "play" moves to
  // alternateImageName, so the pause icon shows.
  const QVariant shown = b->property("imageName");
  b->setProperty("imageName", b->property("alternateImageName"));
  b->setProperty("alternateImageName", shown);
  b->setIcon(b->property("imageName").toString() == kPlayImage ? playIcon_ : pauseIcon_);
}

void SearchDialog::putPlayButtonAtRest() {
  if (sui_->m_playButton->property("imageName").toString() == kPlayImage) swapPlayImages();
}

// A disabled play button shows the "play" picture, as in a fresh window: the
// press it offers once enabled again starts playback.
void SearchDialog::disablePlayButton() {
  if (sui_->m_playButton->property("imageName").toString() != kPlayImage) swapPlayImages();
  sui_->m_playButton->setEnabled(false);
}

void SearchDialog::disablePlaybackControls() {
  for (QWidget* w : {static_cast<QWidget*>(sui_->m_textField_Hour), static_cast<QWidget*>(sui_->m_textField_Minute),
                     static_cast<QWidget*>(sui_->m_textField_Second), static_cast<QWidget*>(sui_->m_goBackButton),
                     static_cast<QWidget*>(sui_->m_calenda)})
    if (w->isEnabled()) w->setEnabled(false);
  // Besides disabling the play button, this also returns its picture to "play".
  disablePlayButton();
  for (QPushButton* b : {sui_->m_rewButton, sui_->m_ffButton, sui_->m_reverseFrameButton, sui_->m_fowardFrameButton})
    if (b->isEnabled()) b->setEnabled(false);
}

// ---- Buttons -----------------------------------------------------------------

void SearchDialog::playButtonPressed() {
  VYX_LOG(App, "playButton Pressed");
  // The target code comes from the current speed. The pictures swap with every press.
  searchTransfer(play::playPauseTarget(currPlaySpeed()), 0);
  swapPlayImages();
}

void SearchDialog::rewButtonPressed() {
  VYX_LOG(App, "rewButtonPressed");
  // A result of 0 means there is no further rewind step, and nothing is sent. The same holds for
  // the other step buttons below.
  if (const int next = play::nextRewind(currPlaySpeed())) searchTransfer(next, 0);
}

void SearchDialog::ffButtonPressed() {
  VYX_LOG(App, "ffButtonPressed");
  if (const int next = play::nextFastForward(currPlaySpeed())) searchTransfer(next, 0);
}

void SearchDialog::reverseFrameButtonPressed() {
  VYX_LOG(App, "rframeButtonPressed");
  if (const int step = play::frameStep(currPlaySpeed(), false)) searchTransfer(step, 0);
}

void SearchDialog::fowardFrameButtonPressed() {
  VYX_LOG(App, "fframeButtonPressed");
  if (const int step = play::frameStep(currPlaySpeed(), true)) searchTransfer(step, 0);
}

// Plays the selected day from the typed time. The fields are read as
// integers without range checks. Once playing, the focus leaves the time
// fields (which keep Space and the arrows for editing), so the playback keys
// work at once.
void SearchDialog::goBackButtonPressed() {
  // Example: hour 1, minute 30 and second 5 give 3600 + 1800 + 5 = 5405 seconds into the selected
  // day.
  const std::int64_t typed = static_cast<std::int64_t>(leadingInt(sui_->m_textField_Hour->text())) * kSecondsPerHour +
                             static_cast<std::int64_t>(leadingInt(sui_->m_textField_Minute->text())) * 60 +
                             leadingInt(sui_->m_textField_Second->text());
  // Focus moves to the play button only when the request was actually sent.
  if (goToTime(sui_->m_calenda->getSelectedDate(), typed)) sui_->m_playButton->setFocus(Qt::OtherFocusReason);
}

bool SearchDialog::goToTime(std::int64_t dayStart, std::int64_t secondOfDay) {
  // A selected date of 0 means no day is selected.
  if (dayStart == 0) {
    VYX_LOG(App, "go: no day selected");
    return false;
  }
  if (panelState() != PanelState::Connected) return false;
  const CalendaCtrl* cal = sui_->m_calenda;
  const std::int64_t shown = dayStart + secondOfDay;
  // The shown time is mapped through the calendar's DLS bounds before it is range-checked and
  // sent.
  const std::int64_t t = play::recordedForShown(shown, cal->getDlsBegin(), cal->getDlsEnd());
  if (!wire_time::fits(t)) {
    // When QDateTime cannot hold the shown time, the alert prints the raw number instead.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(shown, Qt::UTC);
    alert(QStringLiteral("Go - Time"),
          QStringLiteral("The hour, minute and second fields give %1, which a DVR cannot be asked for: its times "
                         "run from 1970-01-01 00:00:01 to 2038-01-19 03:14:07.")
              .arg(when.isValid() ? QLocale::c().toString(when, QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                  : QString::number(shown)));
    return false;
  }
  // kPlay starts playback, so the play button is put at rest and enabled to offer pause.
  putPlayButtonAtRest();
  sui_->m_playButton->setEnabled(true);
  VYX_LOG(App, ">>>>  search_time: %lld, dls_begin: %lld, dls_end: %lld", static_cast<long long>(t),
          static_cast<long long>(cal->getDlsBegin()), static_cast<long long>(cal->getDlsEnd()));
  searchTransfer(play::kPlay, t);
  return true;
}

void SearchDialog::goToTimeOfDay(int seconds) {
  // Example: 5405 becomes hour 1, minute 30 and second 5. goBackButtonPressed reads these back, so
  // a timeline choice acts exactly like typing.
  sui_->m_textField_Hour->setText(QString::number(seconds / kSecondsPerHour));
  sui_->m_textField_Minute->setText(QString::number(seconds % kSecondsPerHour / 60));
  sui_->m_textField_Second->setText(QString::number(seconds % 60));
  goBackButtonPressed();
}

// ---- Calendar --------------------------------------------------------------------

// The session logs and queues both requests.
void SearchDialog::logDate(std::int64_t monthStart) {
  playback_->logDate(monthStart);
}

void SearchDialog::logTimeLine(std::int64_t dayStart) {
  playback_->logTimeLine(dayStart);
}

// Pauses, shows the selected day at 00:00:00 (flag) or nothing, clears the
// time fields and leaves only Go and the time fields to the flag.
void SearchDialog::resetSearchControls(bool flag) {
  // A pause is sent only when the state is not already paused.
  if (currPlaySpeed() != play::kPaused) searchTransfer(play::kPaused, 0);
  playback_->setPlaybackTime(0, flag ? static_cast<std::int32_t>(sui_->m_calenda->getSelectedDate()) : 0);
  for (QLineEdit* f : {sui_->m_textField_Hour, sui_->m_textField_Minute, sui_->m_textField_Second})
    f->setText(QStringLiteral("0"));
  // setGoBackEnabled also requires a playable day, so flag alone may not enable Go.
  setGoBackEnabled(flag);
  timeline_->setDay(sui_->m_calenda->getSelectedDate());
  // Without a day to show, the timeline marker is cleared. With flag set, the marker is left for
  // showPlaybackTime to move.
  if (!flag) timeline_->setMarker(0);
  disablePlayButton();
  for (QPushButton* b : {sui_->m_rewButton, sui_->m_ffButton, sui_->m_reverseFrameButton, sui_->m_fowardFrameButton})
    if (b->isEnabled()) b->setEnabled(false);
}

void SearchDialog::setGoBackEnabled(bool flag) {
  // When selectedDayPlayable() is false, Go and the time fields stay off, even on connect.
  flag = flag && sui_->m_calenda->selectedDayPlayable();
  for (QWidget* w : {static_cast<QWidget*>(sui_->m_textField_Hour), static_cast<QWidget*>(sui_->m_textField_Minute),
                     static_cast<QWidget*>(sui_->m_textField_Second), static_cast<QWidget*>(sui_->m_goBackButton)})
    w->setEnabled(flag);
}

// ---- Grid, timer and lifecycle -------------------------------------------------

void SearchDialog::pageChanged() {
  // The current speed is read before the pause below changes it.
  const int remembered = currPlaySpeed();
  m_displayChannelMask.setMask(0);
  // The pause goes out with an empty mask. The page's channels are then set, and the remembered
  // state is sent to them.
  searchTransfer(play::kPaused, 0);
  const int first = getSplitMode() * getGroupCount();
  // Example: split mode 4 with group 1 gives channels 4 to 7, each passed through
  // ChannelGrid::wrapped.
  for (int j = first; j < first + getSplitMode(); ++j) m_displayChannelMask.setBit(true, ChannelGrid::wrapped(j));
  searchTransfer(remembered, 0);
}

void SearchDialog::timerProc() {
  // Every tick while not connected disables the controls again.
  if (!isConnected()) {
    disablePlaybackControls();
    return;
  }
  showPlaybackTime();
}

// The time being played, from the channels' sender-report times; the
// calendar follows it to another day or month.
void SearchDialog::showPlaybackTime() {
  std::array<std::int32_t, kChannels> times{};
  for (int ch = 0; ch < kChannels; ++ch) times[static_cast<unsigned>(ch)] = playback_->playbackTime(ch);
  const std::int32_t shown = play::shownTime(times, currPlaySpeed());
  // A shown time of 0 means there is nothing to show, and the calendar, timeline and field keep
  // their values.
  if (shown == 0) return;
  const int year = calendar::extractYear(shown), month = calendar::extractMonth(shown),
            day = calendar::extractDay(shown);
  CalendaCtrl* cal = sui_->m_calenda;
  const int shownYear = cal->getSelectedYear(), shownMonth = cal->getSelectedMonth();
  if (year == shownYear && month == shownMonth) {
    if (day != cal->getSelectedDay()) {
      VYX_LOG(App, "day diff");
      cal->changeDay(cal->FindItemByDay(day));
      cal->update();
    }
  } else {
    VYX_LOG(App, "month diff");
    // Example: playing from 31 January into February is later, so day 1 of February is selected.
    // Playing back into January selects its last day. If that is not the played day, the next
    // tick's day check corrects it.
    const bool later = year > shownYear || (year == shownYear && month > shownMonth);
    cal->changeYearAndMonth(year, month);
    cal->changeDay(cal->FindItemByDay(later ? 1 : CalendaCtrl::getDayCountOfMonth(year, month)));
    cal->update();
  }
  timeline_->setDay(cal->getSelectedDate());
  timeline_->setMarker(shown);
  const QDateTime when = QDateTime::fromSecsSinceEpoch(shown, Qt::UTC);
  // The time is formatted as UTC with the C locale, so the text does not depend on the user's
  // locale or time zone.
  ui_->m_textField_Time->setText(QLocale::c().toString(when, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

void SearchDialog::announceWhenReady() {
  // This fires at most once per connection, because Connecting clears both flags.
  if (readyAnnounced_ || !sessionPaused_ || panelState() != PanelState::Connected) return;
  readyAnnounced_ = true;
  emit sessionReady();
}

void SearchDialog::panelStateChanged(PanelState previous) {
  switch (panelState()) {
    case PanelState::Connected:
      // A repeated Connected change is ignored, so the controls and the log-date request run once
      // per connection.
      if (previous == PanelState::Connected) break;
      setGoBackEnabled(true);
      sui_->m_calenda->setEnabled(true);
      sui_->m_textField_currPlaySpeed->setEnabled(true);
      sui_->m_calenda->setPanel(this);
      sui_->m_calenda->requestLogDate();
      // Covers the order where the play-state report arrived before the panel became Connected.
      announceWhenReady();
      break;
    case PanelState::Ending:
    case PanelState::Idle:
    case PanelState::Waiting:  // never reached: a playback panel does not reconnect
      // A change between two ending states does nothing. Only the move out of another state
      // disables the controls and shows "Stopped".
      if (previous == panelState()) break;
      disablePlaybackControls();
      sui_->m_textField_currPlaySpeed->setText(QStringLiteral("Stopped"));
      break;
    case PanelState::Connecting:
      // Clears both flags so the new connection can announce itself again.
      sessionPaused_ = readyAnnounced_ = false;
      break;
  }
}

void SearchDialog::reset() {
  Main_Dialog::reset();
  // After the base reset, the playback controls are also disabled and the play button is back at
  // "play".
  disablePlaybackControls();
}

}  // namespace vyx
