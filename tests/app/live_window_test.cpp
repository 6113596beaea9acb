// Live windows with real sessions against the DVR simulator on 127.0.0.1:
// connecting through the panel (status line, DVR clock, pictures in the
// panes) and disconnecting, live transfer on layout changes, PTZ on the
// selected channel, closing a connected window, two windows on two DVRs at
// once, and the automatic reconnect after a DVR that reset the session.
#include <QDateTime>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/app_settings.h"
#include "app/main_dialog.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/ptz_button.h"
#include "app/video_ci_view.h"
#include "common/ptz_codes.h"
#include "dvrsim.h"
#include "manual_ticker.h"
#include "session/live_session.h"
#include "test_pattern.h"
#include "window_driver.h"

using namespace vyx;
using dvrsim::DvrSim;
using dvrsim::ReceivedRequest;
using test::child;
using test::ManualTicker;
using test::manualTicker;
using test::connectButton;
using test::pressConnect;

namespace {

constexpr std::int64_t kDvrClock = 1262304000;  // 2010-01-01 00:00:00 UTC
constexpr int kWait = 15000;                    // ms: connects, pictures, teardowns

DvrSim::Options simOptions(int channels, int width = 352, int height = 240) {
  DvrSim::Options o;
  o.port = 0;
  o.width = width;
  o.height = height;
  o.clipSeconds = 2;
  o.maxChannel = channels;
  o.cacheDir = VYX_APP_LIVE_CLIP_CACHE;
  o.dvrClock = kDvrClock;
  o.onProtocolErrors = [](const std::string& report) { QTest::qFail(report.c_str(), __FILE__, __LINE__); };
  return o;
}

// A started two-channel DVR that resets channel 0's connection in the middle
// of a frame `afterMs` after its video started, `count` times in its life.
std::unique_ptr<DvrSim> resettingDvr(int afterMs, int count) {
  DvrSim::Options o = simOptions(2);
  dvrsim::FaultSpec f;
  f.kind = dvrsim::FaultKind::ResetMidFrame;
  f.channel = 0;
  f.afterMs = afterMs;
  f.count = count;
  o.faults.push_back(f);
  auto sim = std::make_unique<DvrSim>(o);
  sim->start();
  return sim;
}

// A real LiveSession whose end the test can see: `alive` counts the sessions
// not yet destroyed, and a destroyed one has waited for all its threads.
class CountedSession final : public LiveSessionControl {
 public:
  CountedSession(PanelPort& panel, std::atomic<int>& alive) : alive_(alive) {
    LiveSessionOptions o;
    // Servers that are not dotted addresses make the resolver fail before it
    // sends anything; the tests connect to 127.0.0.1 and resolve nothing.
    o.dns = DnsConfig{"vyxdns.test", "no-server", "no-server", 53};
    o.ddns = DdnsConfig{"vyxddns.test", 1, o.dns};
    inner_ = std::make_unique<LiveSession>(panel, o);
    ++alive_;
  }
  ~CountedSession() override {
    inner_.reset();
    --alive_;
  }
  void start(const ConnectParams& p) override { inner_->start(p); }
  void stop() override { inner_->stop(); }
  void stopAndWait() override { inner_->stopAndWait(); }
  SessionEnd end() const override { return inner_->end(); }
  void requestLiveTransfer(int channel, bool video) override { inner_->requestLiveTransfer(channel, video); }
  void requestPtz(int channel, int command, int value) override {
    inner_->requestPtz(channel, command, value);
  }
  bool channelConnected(int channel) const override { return inner_->channelConnected(channel); }
  LoginInfo loginInfo() const override { return inner_->loginInfo(); }
  std::int32_t dvrTime(int channel) const override { return inner_->dvrTime(channel); }
  std::string dvrAddress() const override { return inner_->dvrAddress(); }

 private:
  std::unique_ptr<LiveSession> inner_;
  std::atomic<int>& alive_;
};

// Names of this process's session threads still running.
QStringList sessionThreads() {
  return test::threadsNamed([](const std::string& n) {
    const bool decoder = n.size() == 11 && n.starts_with("ch") && n.ends_with("-decode");
    return n == "driver" || n == "recv" || n == "keepalive" || n == "requests" || n == "render" || decoder;
  });
}

// The channel whose test pattern the pane shows now; -1 for none or unreadable.
int shownPattern(const VideoCIView* view) {
  const PictureRef p = view->image();
  if (!p) return -1;
  const auto r =
      testpattern::readPattern(p->bits, p->width, p->height, p->stride, testpattern::PixelLayout::Rgb32);
  return r.ok ? r.channel : -1;
}

// Whether the panes of channels [from, to) show their own channels' pictures.
bool showsOwnPictures(const Main_Dialog* dlg, int to, int from = 0) {
  for (int ch = from; ch < to; ++ch)
    if (shownPattern(dlg->imageView(ch)) != ch) return false;
  return true;
}

// An ASK_LIVETRANSFER with this `video` byte on a connection of the channel,
// among the requests from index `from` on.
bool sawLiveTransfer(const DvrSim& sim, std::size_t from, int channel, int video) {
  const std::vector<ReceivedRequest> rs = sim.requests();
  for (std::size_t i = from; i < rs.size(); ++i) {
    const ReceivedRequest& r = rs[i];
    if (r.channel == channel && r.vyxc && r.code == 0x16 && r.body.size() > 16 && r.body[16] == video)
      return true;
  }
  return false;
}

QString status(const Main_Dialog* d) {
  return child<QLineEdit>(d, "m_textField_Time")->text();
}
bool fieldsEnabled(const Main_Dialog* d) {
  for (const char* f : {"m_textField_IPDNS", "m_textField_Port", "m_textField_ID", "m_textField_Pwd"})
    if (!child<QLineEdit>(d, f)->isEnabled()) return false;
  return true;
}

}  // namespace

class LiveWindowTest : public QObject {
  Q_OBJECT

  std::atomic<int> alive_{0};
  std::unique_ptr<MainMenu> menu_;
  QTemporaryDir settingsDir_;  // the user's remembered settings, per test run

  MainWindow* openWindow() {
    MainWindow* w = menu_->openLiveWindow();
    w->resize(1000, 700);
    if (!QTest::qWaitForWindowExposed(w)) qFatal("window not shown");
    return w;
  }
  static bool connectUp(Main_Dialog* d, int port) { return test::connectUp(d, port, kWait); }

 private slots:
  void initTestCase() {
    QVERIFY(settingsDir_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
  }
  void init() {
    AppSettings::setReconnect(true);
    menu_ = std::make_unique<MainMenu>(
        [this](PanelPort& panel) { return std::make_unique<CountedSession>(panel, alive_); });
  }
  void cleanup() {
    menu_.reset();  // deletes the windows left, each waiting for its session
    QCOMPARE(alive_.load(), 0);
  }

  // Connect: "Connecting...", "Receiving DVR Time...", then the DVR's clock in
  // UTC, and every channel's own pictures in its pane. Disconnect: "Disconnected",
  // the fields usable again and every connection closed.
  void connectAndDisconnectThroughTheButton() {
    DvrSim sim(simOptions(4));
    QElapsedTimer sinceStart;
    sinceStart.start();
    const int port = sim.start();
    QVERIFY2(port > 0, sim.error().c_str());
    Main_Dialog* d = openWindow()->dialog();
    QStringList texts;
    connect(child<QLineEdit>(d, "m_textField_Time"), &QLineEdit::textChanged, this,
            [&texts](const QString& t) { texts << t; });

    pressConnect(d, port);
    QCOMPARE(status(d), QStringLiteral("Connecting..."));
    QCOMPARE(connectButton(d)->text(), QStringLiteral("Connecting..."));
    QVERIFY(!fieldsEnabled(d));
    QTRY_COMPARE_WITH_TIMEOUT(connectButton(d)->text(), QStringLiteral("Disconnect"), kWait);
    QVERIFY(!fieldsEnabled(d));

    const QRegularExpression clockText(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    QTRY_VERIFY_WITH_TIMEOUT(clockText.match(status(d)).hasMatch(), kWait);
    const QDateTime shown = QDateTime::fromString(status(d), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QVERIFY(shown.isValid());
    const qint64 shownSecs = QDateTime(shown.date(), shown.time(), Qt::UTC).toSecsSinceEpoch();
    QVERIFY2(shownSecs >= kDvrClock - 1 && shownSecs <= kDvrClock + sinceStart.elapsed() / 1000 + 2,
             qPrintable(status(d)));
    // The order of the texts shown.
    const auto connecting = texts.indexOf(QStringLiteral("Connecting..."));
    const auto receiving = texts.indexOf(QStringLiteral("Receiving DVR Time..."));
    QVERIFY2(connecting >= 0 && receiving > connecting, qPrintable(texts.join(u'|')));
    for (qsizetype i = receiving + 1; i < texts.size(); ++i)
      QVERIFY2(clockText.match(texts[i]).hasMatch(), qPrintable(texts.join(u'|')));

    QTRY_VERIFY_WITH_TIMEOUT(showsOwnPictures(d, 4), kWait);
    QTRY_VERIFY(d->imageView(3)->stats().painted > 0);
    for (int ch = 4; ch < 16; ++ch) QCOMPARE(d->imageView(ch)->stats().given, 0u);
    QCOMPARE(sim.openConnections(), 4);

    connectButton(d)->click();  // Disconnect
    QCOMPARE(connectButton(d)->text(), QStringLiteral("Connect"));
    QTRY_COMPARE_WITH_TIMEOUT(status(d), QStringLiteral("Disconnected"), kWait);
    QTRY_VERIFY(connectButton(d)->isEnabled());
    QCOMPARE(connectButton(d)->text(), QStringLiteral("Connect"));
    QVERIFY(fieldsEnabled(d));
    QTRY_COMPARE_WITH_TIMEOUT(sim.openConnections(), 0, kWait);
    QCOMPARE(sim.connectionsAccepted(), 4);
  }

  // The "4" layout asks for the channels of its page; its next page stops the
  // open channels and starts the next four.
  void layoutChangeStartsTheShownChannels() {
    DvrSim sim(simOptions(8));
    const int port = sim.start();
    QVERIFY2(port > 0, sim.error().c_str());
    Main_Dialog* d = openWindow()->dialog();
    QVERIFY(connectUp(d, port));
    // Every channel logged in and started by the session itself.
    for (int ch = 0; ch < 8; ++ch) QTRY_VERIFY_WITH_TIMEOUT(sawLiveTransfer(sim, 0, ch, 1), kWait);

    std::size_t mark = sim.requests().size();
    child<QPushButton>(d, "m_split_4")->click();
    QCOMPARE(d->getSplitMode(), 4);
    for (int ch = 0; ch < 8; ++ch) QTRY_VERIFY_WITH_TIMEOUT(sawLiveTransfer(sim, mark, ch, 0), kWait);
    for (int ch = 0; ch < 4; ++ch) QTRY_VERIFY_WITH_TIMEOUT(sawLiveTransfer(sim, mark, ch, 1), kWait);

    mark = sim.requests().size();
    child<QPushButton>(d, "m_split_4")->click();  // the next page: 4-7
    QCOMPARE(d->getGroupCount(), 1);
    for (int ch = 0; ch < 8; ++ch) QTRY_VERIFY_WITH_TIMEOUT(sawLiveTransfer(sim, mark, ch, 0), kWait);
    for (int ch = 4; ch < 8; ++ch) QTRY_VERIFY_WITH_TIMEOUT(sawLiveTransfer(sim, mark, ch, 1), kWait);
    for (int ch = 0; ch < 4; ++ch)
      QVERIFY2(!sawLiveTransfer(sim, mark, ch, 1), "a hidden channel was started");
    for (int ch = 0; ch < 16; ++ch) QCOMPARE(d->imageView(ch)->isVisible(), ch >= 4 && ch < 8);
    QTRY_VERIFY_WITH_TIMEOUT(showsOwnPictures(d, 8, 4), kWait);
  }

  // A press on a PTZ button sends its code for the selected channel, the
  // release sends 0.
  void ptzReachesTheSelectedChannel() {
    DvrSim sim(simOptions(4));
    const int port = sim.start();
    QVERIFY2(port > 0, sim.error().c_str());
    Main_Dialog* d = openWindow()->dialog();
    QVERIFY(connectUp(d, port));
    QTRY_VERIFY_WITH_TIMEOUT(showsOwnPictures(d, 4), kWait);

    const std::pair<const char*, int> table[] = {{"m_ptzLeft", 2}, {"m_ptzZoomIn", 3}};
    std::size_t seen = 0;
    for (const auto& [name, channel] : table) {
      auto* b = child<PTZButton>(d, name);
      QVERIFY(b->code() != 0);
      QTest::mouseClick(d->imageView(channel), Qt::LeftButton);
      QCOMPARE(d->getSelectChannel(), channel);
      QTest::mousePress(b, Qt::LeftButton);
      QTRY_COMPARE_WITH_TIMEOUT(sim.ptzCommands().size(), seen + 1, kWait);
      QTest::mouseRelease(b, Qt::LeftButton);
      QTRY_COMPARE_WITH_TIMEOUT(sim.ptzCommands().size(), seen + 2, kWait);
      const auto ptz = sim.ptzCommands();
      QCOMPARE(ptz[seen].channel, channel);
      QCOMPARE(ptz[seen].cmd, b->code());
      QCOMPARE(ptz[seen + 1].channel, channel);
      QCOMPARE(ptz[seen + 1].cmd, 0);
      seen += 2;
    }
  }

  // Closing returns at once; the session ends, the connections close, and the
  // window goes with its session and every session thread.
  void closingAConnectedWindowEndsItsSession() {
    DvrSim sim(simOptions(4));
    const int port = sim.start();
    QVERIFY2(port > 0, sim.error().c_str());
    QPointer<MainWindow> w = openWindow();
    QVERIFY(connectUp(w->dialog(), port));
    QTRY_VERIFY_WITH_TIMEOUT(showsOwnPictures(w->dialog(), 4), kWait);
    QVERIFY(!sessionThreads().isEmpty());
    QCOMPARE(alive_.load(), 1);

    QElapsedTimer t;
    t.start();
    QVERIFY(w->close());
    QVERIFY2(t.elapsed() < 1000, "closing the window blocked");
    QTRY_VERIFY_WITH_TIMEOUT(!w, kWait);
    QCOMPARE(alive_.load(), 0);
    QVERIFY(menu_->windows().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(sim.openConnections(), 0, kWait);
    QTRY_COMPARE(sessionThreads(), QStringList());
  }

  // Two windows on two DVRs: each its own connections and pictures. The DVRs
  // differ in channel count, so pictures of a crossed channel show.
  void twoWindowsOnTwoDvrs() {
    DvrSim simA(simOptions(4));
    DvrSim simB(simOptions(1));
    const int portA = simA.start(), portB = simB.start();
    QVERIFY2(portA > 0 && portB > 0, (simA.error() + simB.error()).c_str());
    Main_Dialog* a = openWindow()->dialog();
    Main_Dialog* b = openWindow()->dialog();
    pressConnect(a, portA);
    pressConnect(b, portB);
    QTRY_COMPARE_WITH_TIMEOUT(connectButton(a)->text(), QStringLiteral("Disconnect"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(connectButton(b)->text(), QStringLiteral("Disconnect"), kWait);
    // A one-channel DVR sends video when the layout asks for it.
    child<QPushButton>(b, "m_split_1")->click();

    QTRY_VERIFY_WITH_TIMEOUT(showsOwnPictures(a, 4), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(showsOwnPictures(b, 1), kWait);

    for (int ch = 1; ch < 16; ++ch) QCOMPARE(b->imageView(ch)->stats().given, 0u);
    for (int ch = 4; ch < 16; ++ch) QCOMPARE(a->imageView(ch)->stats().given, 0u);
    QCOMPARE(simA.connectionsAccepted(), 4);
    QCOMPARE(simB.connectionsAccepted(), 1);
    QCOMPARE(simA.openConnections(), 4);
    QCOMPARE(simB.openConnections(), 1);

    connectButton(a)->click();
    connectButton(b)->click();
    QTRY_COMPARE_WITH_TIMEOUT(status(a), QStringLiteral("Disconnected"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(status(b), QStringLiteral("Disconnected"), kWait);
    QTRY_VERIFY(connectButton(a)->isEnabled() && connectButton(b)->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(simA.openConnections(), 0, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(simB.openConnections(), 0, kWait);
  }

  // A DVR that resets the session twice: each end shows "Disconnected", then
  // the countdown from 2 s (the series starts over after every session that
  // was up), then the same fields connect again, and the third session plays.
  void reconnectsAfterTheDvrResets() {
    const auto dvr = resettingDvr(1500, 2);
    DvrSim& sim = *dvr;
    const int port = sim.port();
    QVERIFY2(port > 0, sim.error().c_str());
    Main_Dialog* d = openWindow()->dialog();
    ManualTicker* ticker = manualTicker(d);
    QStringList texts;
    connect(child<QLineEdit>(d, "m_textField_Time"), &QLineEdit::textChanged, this,
            [&texts](const QString& t) { texts << t; });
    QVERIFY(connectUp(d, port));

    for (int end = 0; end < 2; ++end) {
      QTRY_COMPARE_WITH_TIMEOUT(status(d), QStringLiteral("Reconnecting in 2 s..."), kWait);
      QCOMPARE(connectButton(d)->text(), QStringLiteral("Disconnect"));
      QVERIFY(connectButton(d)->isEnabled());
      QVERIFY(!fieldsEnabled(d));
      QVERIFY(ticker->second());
      QCOMPARE(status(d), QStringLiteral("Reconnecting in 1 s..."));
      QVERIFY(ticker->second());
      QVERIFY(!ticker->active());
    }
    QTRY_COMPARE_WITH_TIMEOUT(sim.connectionsAccepted(), 6, kWait);  // three sessions of two channels
    QTRY_VERIFY_WITH_TIMEOUT(showsOwnPictures(d, 2), kWait);
    QCOMPARE(connectButton(d)->text(), QStringLiteral("Disconnect"));

    // Both ends were told, each followed by the countdown 2, 1 and a new Connect.
    const QStringList series = {QStringLiteral("Disconnected"), QStringLiteral("Reconnecting in 2 s..."),
                                QStringLiteral("Reconnecting in 1 s..."), QStringLiteral("Connecting...")};
    qsizetype from = 0;
    for (int end = 0; end < 2; ++end) {
      for (const QString& t : series) {
        from = texts.indexOf(t, from);
        QVERIFY2(from >= 0, qPrintable(QStringLiteral("no '%1' in %2").arg(t, texts.join(u'|'))));
      }
    }
    QVERIFY2(texts.filter(QStringLiteral("Reconnecting in 4 s")).isEmpty(), qPrintable(texts.join(u'|')));
    // Every session used the fields as typed.
    int logins = 0;
    for (const ReceivedRequest& r : sim.requests())
      if (r.channel == 0 && r.vyxc && r.code == 0x10) ++logins;
    QCOMPARE(logins, 3);
  }

  // A refused login, first or within a series, is never tried again; the
  // refusal text stays.
  void aRefusedLoginIsNotRetried() {
    auto sim = resettingDvr(1000, 1);
    const int port = sim->port();
    QVERIFY2(port > 0, sim->error().c_str());
    Main_Dialog* d = openWindow()->dialog();
    ManualTicker* ticker = manualTicker(d);
    QVERIFY(connectUp(d, port));
    QTRY_COMPARE_WITH_TIMEOUT(status(d), QStringLiteral("Reconnecting in 2 s..."), kWait);

    // The DVR comes back on the same port, refusing the password.
    sim.reset();
    DvrSim::Options refusing = simOptions(2);
    refusing.port = port;
    refusing.users = {{"admin", "other"}};
    DvrSim refuser(refusing);
    QCOMPARE(refuser.start(), port);
    QVERIFY(ticker->second());
    QVERIFY(ticker->second());
    QTRY_COMPARE_WITH_TIMEOUT(status(d), QStringLiteral("Invalid Password"), kWait);
    QTRY_VERIFY(connectButton(d)->isEnabled());
    QCOMPARE(connectButton(d)->text(), QStringLiteral("Connect"));
    QVERIFY(d->panelState() == Main_Dialog::PanelState::Idle);
    QVERIFY(!ticker->second());  // no wait for another attempt
    QCOMPARE(status(d), QStringLiteral("Invalid Password"));
    QCOMPARE(refuser.connectionsAccepted(), 1);

    // A first Connect that is refused ends there too.
    connectButton(d)->click();
    QTRY_COMPARE_WITH_TIMEOUT(status(d), QStringLiteral("Invalid Password"), kWait);
    QTRY_VERIFY(d->panelState() == Main_Dialog::PanelState::Idle);
    QVERIFY(!ticker->second());
    QCOMPARE(refuser.connectionsAccepted(), 2);
  }

  // Disconnect during the wait: idle at once, no session thread, no attempt
  // later; reconnecting turned off: the session's end stays.
  void disconnectStopsTheWaitAndTheSettingTurnsItOff() {
    const auto dvr = resettingDvr(1000, 2);
    DvrSim& sim = *dvr;
    const int port = sim.port();
    QVERIFY2(port > 0, sim.error().c_str());
    Main_Dialog* d = openWindow()->dialog();
    ManualTicker* ticker = manualTicker(d);
    QVERIFY(connectUp(d, port));
    QTRY_COMPARE_WITH_TIMEOUT(status(d), QStringLiteral("Reconnecting in 2 s..."), kWait);
    QCOMPARE(sessionThreads(), QStringList());

    connectButton(d)->click();
    QCOMPARE(status(d), QStringLiteral("Disconnected"));
    QCOMPARE(connectButton(d)->text(), QStringLiteral("Connect"));
    QVERIFY(connectButton(d)->isEnabled());
    QVERIFY(fieldsEnabled(d));
    QVERIFY(!ticker->second());  // the wait is gone: nothing left to count down
    QCOMPARE(sim.connectionsAccepted(), 2);
    QCOMPARE(status(d), QStringLiteral("Disconnected"));
    QCOMPARE(sessionThreads(), QStringList());

    AppSettings::setReconnect(false);
    QVERIFY(connectUp(d, port));
    QTRY_COMPARE_WITH_TIMEOUT(status(d), QStringLiteral("Disconnected"), kWait);
    QTRY_VERIFY(connectButton(d)->isEnabled());
    QCOMPARE(connectButton(d)->text(), QStringLiteral("Connect"));
    QVERIFY(!ticker->second());
    QCOMPARE(sim.connectionsAccepted(), 4);
    QCOMPARE(status(d), QStringLiteral("Disconnected"));
  }
};

QTEST_MAIN(LiveWindowTest)
#include "live_window_test.moc"
