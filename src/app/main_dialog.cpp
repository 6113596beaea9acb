#include "app/main_dialog.h"

#include <QDateTime>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <algorithm>

#include "app/pane_box.h"
#include "app/offline_session.h"
#include "app/pane_overlays.h"
#include "app/ptz_button.h"
#include "app/reconnector.h"
#include "app/video_ci_view.h"
#include "common/log.h"
#include "ui_main_dialog.h"

namespace vyx {

namespace {

constexpr int kClockIntervalMs = 1000;
constexpr int kNoticeHoldMs = 4000;

}  // namespace

void showModalAlert(QWidget* parent, const QString& title, const QString& message) {
  QMessageBox box(QMessageBox::Warning, title, message, QMessageBox::Ok, parent);
  box.exec();
}

Main_Dialog::Main_Dialog(const SessionFactory& factory, QWidget* parent) : Main_Dialog(parent) {
  std::unique_ptr<LiveSessionControl> session = factory ? factory(*this) : nullptr;
  if (!session) session = std::make_unique<OfflineSession>(*this);
  setSession(std::move(session));
}

Main_Dialog::Main_Dialog(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::Main_Dialog>()), alert_(showModalAlert) {
  VYX_LOG(App, "initWithFrame");
  ui_->setupUi(this);
  controls_ = std::make_unique<ConnectControls>(ConnectControls::Widgets{
      ui_->m_textField_IPDNS, ui_->m_textField_Port, ui_->m_textField_ID, ui_->m_textField_Pwd,
      ui_->m_connectButton, ui_->m_connPI, ui_->m_entryAndSetupButton});
  VYX_LOG(App, "awakeFromNib");

  for (int ch = 0; ch < kChannels; ++ch) m_displayChannelMask.setBit(true, ch);

  for (PTZButton* b : {ui_->m_ptzLeft, ui_->m_ptzUp, ui_->m_ptzRight, ui_->m_ptzDown, ui_->m_ptzLeftUp,
                       ui_->m_ptzLeftDown, ui_->m_ptzRightUp, ui_->m_ptzRightDown, ui_->m_ptzFocusIn,
                       ui_->m_ptzFocusOut, ui_->m_ptzZoomIn, ui_->m_ptzZoomOut})
    b->setPanel(this);

  // The grid keeps the panes laid out whenever the box changes size.
  panes_ = new PaneBox({ui_->m_imageView1, ui_->m_imageView2, ui_->m_imageView3, ui_->m_imageView4,
                        ui_->m_imageView5, ui_->m_imageView6, ui_->m_imageView7, ui_->m_imageView8,
                        ui_->m_imageView9, ui_->m_imageView10, ui_->m_imageView11, ui_->m_imageView12,
                        ui_->m_imageView13, ui_->m_imageView14, ui_->m_imageView15, ui_->m_imageView16},
                       ui_->m_viewBox, grid_, this);
  for (int ch = 0; ch < kChannels; ++ch) {
    panes_->view(ch)->setPanel(this);
    panes_->view(ch)->init(ch);
  }

  // One arrow picture (pointing left) serves the eight directions.
  ui_->m_ptzLeft->setArrowAngle(0);
  ui_->m_ptzLeftUp->setArrowAngle(-45);
  ui_->m_ptzUp->setArrowAngle(-90);
  ui_->m_ptzRightUp->setArrowAngle(-135);
  ui_->m_ptzRight->setArrowAngle(180);
  ui_->m_ptzRightDown->setArrowAngle(-225);
  ui_->m_ptzDown->setArrowAngle(-270);
  ui_->m_ptzLeftDown->setArrowAngle(-315);

  // The connection fields start with the defaults; they are read at every Connect.
  controls_->setDefaults();
  ui_->m_textField_Time->setText(QStringLiteral("Not Connected"));

  overlays_ = new PaneOverlays(panes_->views(), ui_->m_diskSpace,
                               [this] { return session_ ? session_->streamStats() : nullptr; }, this);
  reconnector_ = new Reconnector(this);
  connect(reconnector_, &Reconnector::countdown, this, [this](const QString& t) { ui_->m_textField_Time->setText(t); });
  connect(reconnector_, &Reconnector::due, this, &Main_Dialog::startSession);
  connect(reconnector_, &Reconnector::gaveUp, this, &Main_Dialog::stopWaiting);

  setState(PanelState::Idle);
  startTimer();
  panes_->layout();
}

Main_Dialog::~Main_Dialog() {
  VYX_LOG(App, "dialog dealloc");
  reset();
  // The session's threads call into this panel and its views: they must be
  // gone before any of it is.
  if (session_) session_->stopAndWait();
  session_.reset();
}

void Main_Dialog::setSession(std::unique_ptr<LiveSessionControl> session) {
  session_ = std::move(session);
}

// ---- PanelPort: any thread -------------------------------------------------

ChannelView* Main_Dialog::getView(int channel) {
  if (channel < 0 || channel >= kChannels) return &noView_;
  return panes_->view(channel);
}

void Main_Dialog::showStatus(const std::string& text) {
  QMetaObject::invokeMethod(
      this,
      [this, t = QString::fromStdString(text)] { ui_->m_textField_Time->setText(t); },
      Qt::QueuedConnection);
}

void Main_Dialog::showConnState(ConnState state) {
  QMetaObject::invokeMethod(
      this, [this, state] { applyConnState(state); }, Qt::QueuedConnection);
}

void Main_Dialog::showChannelStatus(int ch, const ChannelStatus& status) {
  QMetaObject::invokeMethod(
      this, [this, ch, status] { overlays_->setStatus(ch, status); }, Qt::QueuedConnection);
}

void Main_Dialog::alterEntrySetupButton() {
  QMetaObject::invokeMethod(
      this, [this] { controls_->showEntryFace(state_ == PanelState::Connected); }, Qt::QueuedConnection);
}

// ---- Channel grid -----------------------------------------------------------

VideoCIView* Main_Dialog::imageView(int channel) const {
  return panes_->view(channel);
}

bool Main_Dialog::setSplitMode(int mode, int channel, int group) {
  const QRect box = ui_->m_viewBox->geometry();
  VYX_LOG(App, "viewBox Bounds : x = %f, y = %f width = %f, height = %f", static_cast<double>(box.x()),
          static_cast<double>(box.y()), static_cast<double>(box.width()), static_cast<double>(box.height()));
  grid_.setSplitMode(mode, channel, group);
  panes_->layout();
  update();
  pageChanged();
  return true;
}

void Main_Dialog::pageChanged() {
  requestLiveVideoForPage();
}

// While a session is up the DVR sends video only for the channels of the
// shown page: ASK_LIVETRANSFER stop for every open channel, then start for
// each channel of the page (the session drops requests for closed channels).
void Main_Dialog::requestLiveVideoForPage() {
  if (!isConnected()) return;
  for (int ch = 0; ch < kChannels; ++ch)
    if (session_->channelConnected(ch)) session_->requestLiveTransfer(ch, false);
  const int s = grid_.pageStart();
  const int e = s + grid_.getSplitMode();
  VYX_LOG(App, "live transfer -> start : %d, end : %d", s, e);
  for (int j = s; j < e; ++j) {
    const int ch = ChannelGrid::wrapped(j);
    if (ch >= 0 && ch < kChannels) session_->requestLiveTransfer(ch, true);
  }
}

void Main_Dialog::toggleSingleChannel(int channel) {
  setSelectChannel(channel);
  const ChannelGrid::SplitCall call = grid_.doubleClickCall(channel);
  setSplitMode(call.mode, call.channel, call.page);
}

void Main_Dialog::showPaneMenu(int channel, const QPoint& globalPos) {
  emit paneMenuRequested(channel, globalPos);
}

void Main_Dialog::setKeepAspect(bool on) {
  for (VideoCIView* v : panes_->views()) v->setKeepAspect(on);
}

void Main_Dialog::setSelectChannel(int channel) {
  grid_.setSelectChannel(channel);
  update();  // the selection frame moves
}

// A red frame, 4 points wide, on the edge of the selected channel's pane
// while that channel is on the shown page. The panes cover its inner half.
void Main_Dialog::paintEvent(QPaintEvent*) {
  const std::optional<QRectF> frame = panes_->selectionFrame(this);
  if (!frame) return;
  QPainter painter(this);
  painter.setPen(QPen(Qt::red, 4.0));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(*frame);
}

// ---- Connection ---------------------------------------------------------------

ConnectParams Main_Dialog::connectParams() const {
  return controls_->params();
}

void Main_Dialog::connectButtonPressed() {
  VYX_LOG(App, "connectButtonPressed");
  if (isConnected()) {
    setState(PanelState::Ending);
    session_->stop();
    return;
  }
  if (state_ == PanelState::Waiting) {  // the button reads "Disconnect"
    stopWaiting();
    return;
  }
  if (state_ != PanelState::Idle) return;  // still ending: the button is disabled
  if (const std::optional<FieldAlert> wrong = controls_->check()) {
    VYX_LOG(App, "connect: %s", wrong->message.toUtf8().constData());
    alert_(this, wrong->title, wrong->message);
    wrong->field->setFocus();
    wrong->field->selectAll();
    return;
  }
  VYX_LOG(App, "set connect");
  startSession();
}

void Main_Dialog::startSession() {
  const ConnectParams params = connectParams();
  emit sessionStarting(controls_->address(), controls_->port(), controls_->id());
  setState(PanelState::Connecting);
  ui_->m_textField_Time->setText(QStringLiteral("Connecting..."));
  session_->start(params);
}

// Ends a wait for the next automatic attempt: the panel is idle at once.
void Main_Dialog::stopWaiting() {
  if (state_ != PanelState::Waiting) return;
  reconnector_->cancel();
  setState(PanelState::Idle);
  ui_->m_textField_Time->setText(QStringLiteral("Disconnected"));
}

void Main_Dialog::disconnectButtonPressed() {
  VYX_LOG(App, "disconnectButtonPressed");
  if (state_ == PanelState::Waiting) {
    stopWaiting();
    return;
  }
  if (!isConnected()) return;
  setState(PanelState::Ending);
  session_->stop();
}

void Main_Dialog::setConnInfo(const QString& address, const QString& port, const QString& id,
                              const QString& password) {
  if (isConnected()) return;
  controls_->setTexts(address, port, id, password);
  update();
}

// A report from the session. Connecting and Connected belong to the start the
// panel made; one arriving after the user has already ended that start is
// stale and ignored. Idle ends every state.
void Main_Dialog::applyConnState(ConnState state) {
  switch (state) {
    case ConnState::Idle:
      overlays_->clearStatus();
      if (sessionRunning()) {
        const bool byUser = state_ == PanelState::Ending;
        setState(PanelState::Idle);
        // The end text is shown; a session that ended on its own may start a
        // wait for the next attempt, which shows its countdown instead.
        if (reconnects_ && reconnector_->sessionEnded(byUser, session_->end()))
          setState(PanelState::Waiting);
        emit sessionEnded();
      }
      break;
    case ConnState::Connecting:
      if (state_ == PanelState::Connecting) setState(PanelState::Connecting);
      break;
    case ConnState::Connected:
      if (state_ == PanelState::Connecting || state_ == PanelState::Connected) {
        if (state_ == PanelState::Connecting) reconnector_->connected();
        setState(PanelState::Connected);
      }
      break;
  }
}

void Main_Dialog::setState(PanelState state) {
  const PanelState previous = state_;
  state_ = state;
  controls_->show(state);
  updateReplayAvailability();
  panelStateChanged(previous);
}

void Main_Dialog::entryButtonPressed() {
  if (!controls_->remoteSetupFace()) {
    emit siteEntryRequested(this);
    return;
  }
  if (controls_->id().toLower() != QStringLiteral("admin")) {
    alert_(this, QStringLiteral("Remote Setup - Unauthorized ID"),
           QStringLiteral("Please log in as an admin."));
    return;
  }
  const LoginInfo login = session_->loginInfo();
  RemoteSetupRequest request;
  request.deviceType = login.device_type <= 199 ? 1 : 2;
  request.address = QString::fromStdString(session_->dvrAddress());
  request.webPort = login.web_port;
  request.name = controls_->address();
  emit remoteSetupRequested(request);
}

void Main_Dialog::searchButtonPressed() {
  VYX_LOG(App, "searchButtonPressed");
  emit searchRequested(controls_->address(), controls_->port(), controls_->id(), controls_->password());
}

void Main_Dialog::requestReplay(int channel) {
  if (!canReplay() || channel < 0 || channel >= kChannels) return;
  ReplayRequest r{controls_->address(), controls_->port(), controls_->id(), controls_->password(), channel,
                  dvrClock() - kReplaySeconds};
  VYX_LOG(App, "replay: CH-%d from %lld", channel + 1, static_cast<long long>(r.time));
  emit replayRequested(r);
}

void Main_Dialog::updateReplayAvailability() {
  const bool available = canReplay();
  if (available == replayAvailable_) return;
  replayAvailable_ = available;
  emit replayAvailabilityChanged(available);
}

void Main_Dialog::ptzControl(int channel, int command, int value) {
  session_->requestPtz(channel, command, value);
}

// ---- Clock and lifecycle ------------------------------------------------------

void Main_Dialog::startTimer() {
  m_timer = new QTimer(this);
  m_timer->setInterval(kClockIntervalMs);
  connect(m_timer, &QTimer::timeout, this, &Main_Dialog::timerProc);
  m_timer->start();
}

// The DVR's clock is shown as it runs on the DVR: the seconds are formatted
// as UTC, never converted to this computer's time zone.
void Main_Dialog::timerProc() {
  updateReplayAvailability();  // the DVR's time may just have become known
  if (!isConnected() || !noticeHold_.hasExpired()) return;
  const std::int32_t latest = dvrClock();
  if (latest == 0) return;
  const QDateTime when = QDateTime::fromSecsSinceEpoch(latest, Qt::UTC);
  ui_->m_textField_Time->setText(QLocale::c().toString(when, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

std::int32_t Main_Dialog::dvrClock() const {
  std::int32_t latest = 0;  // a channel without a time report holds 0
  for (int ch = 0; ch < kChannels; ++ch) latest = std::max(latest, session_->dvrTime(ch));
  return latest;
}

void Main_Dialog::showNotice(const QString& text) {
  noticeHold_.setRemainingTime(kNoticeHoldMs);
  ui_->m_textField_Time->setText(text);
}

void Main_Dialog::reset() {
  VYX_LOG(App, "dialog reset");
  m_timer->stop();
  stopWaiting();
  if (isConnected()) {
    setState(PanelState::Ending);
    session_->stop();
  }
  grid_.hideAll();
  panes_->layout();
  for (VideoCIView* v : panes_->views()) v->setLogo();  // lets go of the pictures
}

}  // namespace vyx
