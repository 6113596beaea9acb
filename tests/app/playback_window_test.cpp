// Playback windows with real playback sessions against the DVR simulator on
// 127.0.0.1: connect, the recorded days highlighted, pick a day, Go at a
// time and see pictures recorded at that time in every pane, FF, pause and
// step, a layout change during FF X4, disconnect; the daylight-saving hour
// (after paging away and back, and in the hour the clock skips); the DNS
// Server choice reaching the session; and closing a window during playback,
// after which no session thread is left.
#include <QDateTime>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <atomic>

#include "app/app_settings.h"
#include "app/main_menu.h"
#include "app/search_dialog.h"
#include "app/search_window.h"
#include "app/video_ci_view.h"
#include "dvrsim.h"
#include "playback/playback_session.h"
#include "test_pattern.h"
#include "window_driver.h"

using namespace vyx;
using dvrsim::DvrSim;
using dvrsim::ReceivedRequest;
using test::child;

namespace {

constexpr int kWait = 20000;  // ms: connects, clips encoded on first use, pictures
constexpr int kFps = 10;

std::int64_t utc(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
  return QDateTime(QDate(y, m, d), QTime(hh, mm, ss), Qt::UTC).toSecsSinceEpoch();
}

DvrSim::Options simOptions(int channels) {
  DvrSim::Options o;
  o.port = 0;
  o.width = 352;
  o.height = 240;
  o.fps = kFps;
  o.clipSeconds = 2;
  o.maxChannel = channels;
  o.cacheDir = VYX_APP_PLAYBACK_CLIP_CACHE;
  o.dvrClock = utc(2010, 3, 17, 12);  // records 15, 16 and 17 March 2010 on every channel
  o.onProtocolErrors = [](const std::string& report) { QTest::qFail(report.c_str(), __FILE__, __LINE__); };
  return o;
}

// A real PlaybackSession whose end the test can see: `alive` counts the
// sessions not yet destroyed.
class CountedSession final : public PlaybackSessionControl {
 public:
  CountedSession(PlaybackPanelPort& panel, std::atomic<int>& alive) : alive_(alive) {
    PlaybackSessionOptions o;
    // Servers that are not dotted addresses make the resolver fail before it
    // sends anything; the tests connect to 127.0.0.1 and resolve nothing.
    o.dns = DnsConfig{"vyxdns.test", "no-server", "no-server", 53};
    o.ddns = DdnsConfig{"vyxddns.test", 1, o.dns};
    o.decodeThreads = 2;
    inner_ = std::make_unique<PlaybackSession>(panel, o);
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
  void searchTransfer(int code, std::int64_t time, std::uint32_t mask) override {
    inner_->searchTransfer(code, time, mask);
  }
  int currPlaySpeed() const override { return inner_->currPlaySpeed(); }
  void logDate(std::int64_t m) override { inner_->logDate(m); }
  void logTimeLine(std::int64_t d) override { inner_->logTimeLine(d); }
  std::int32_t playbackTime(int ch) const override { return inner_->playbackTime(ch); }
  void setPlaybackTime(int ch, std::int32_t s) override { inner_->setPlaybackTime(ch, s); }
  bool channelConnected(int ch) const override { return inner_->channelConnected(ch); }
  LoginInfo loginInfo() const override { return inner_->loginInfo(); }
  std::string dvrAddress() const override { return inner_->dvrAddress(); }

 private:
  std::unique_ptr<PlaybackSession> inner_;
  std::atomic<int>& alive_;
};

// Names of this process's playback session threads still running.
QStringList sessionThreads() {
  return test::threadsNamed([](const std::string& n) { return n.starts_with("search-"); });
}

// The recorded second a pane shows, or -1.
std::int64_t shownSecond(const VideoCIView* view, int channel, std::int64_t near) {
  return test::shownSecond(view, channel, kFps, near);
}

// Whether panes [0, n) show their own channels recorded within [from, to].
bool panesShowRecordings(const SearchDialog* d, int n, std::int64_t from, std::int64_t to) {
  for (int ch = 0; ch < n; ++ch) {
    const std::int64_t s = shownSecond(d->imageView(ch), ch, from);
    if (s < from || s > to) return false;
  }
  return true;
}

// ASK_SEARCHTRANSFER requests from index `from` on, as the simulator logged them.
QStringList searchTransfers(const DvrSim& sim, std::size_t from) {
  QStringList out;
  const std::vector<ReceivedRequest> rs = sim.requests();
  for (std::size_t i = from; i < rs.size(); ++i)
    if (rs[i].vyxc && rs[i].code == 0x19) out << QString::fromStdString(rs[i].fields);
  return out;
}

QString text(const QWidget* d, const char* name) {
  return child<QLineEdit>(d, name)->text();
}
QPushButton* button(const QWidget* d, const char* name) {
  return child<QPushButton>(d, name);
}

// Clicks a day of the shown month on the calendar.
void clickDay(CalendaCtrl* cal, int day) {
  const QRectF r = cal->FindItemByDay(day)->ItemRect();
  const QPoint p(static_cast<int>(r.center().x()), static_cast<int>(cal->height() - r.center().y()));
  QTest::mouseClick(cal, Qt::LeftButton, {}, p);
}

}  // namespace

class PlaybackWindowTest : public QObject {
  Q_OBJECT

  std::atomic<int> alive_{0};
  std::unique_ptr<MainMenu> menu_;

  SearchWindow* openWindow() {
    SearchWindow* w = menu_->openSearchWindow();
    w->resize(1100, 800);
    if (!QTest::qWaitForWindowExposed(w)) qFatal("window not shown");
    return w;
  }
  static bool connectUp(SearchDialog* d, int port) { return test::connectUp(d, port, kWait); }
  // Shows March 2010, waits for its recorded days, picks the 16th and waits
  // for its time line (Go enabled).
  static bool pickMarch16(SearchDialog* d) {
    CalendaCtrl* cal = d->calendar();
    cal->setMonth(2010, 3);
    if (!QTest::qWaitFor([cal] { return cal->FindItemByDay(16)->Highlight(); }, kWait)) return false;
    clickDay(cal, 16);
    return QTest::qWaitFor([d] { return button(d, "m_goBackButton")->isEnabled(); }, kWait);
  }
  // Types the time and presses Go.
  static void goAt(SearchDialog* d, const char* h, const char* m, const char* s) {
    child<QLineEdit>(d, "m_textField_Hour")->setText(QString::fromLatin1(h));
    child<QLineEdit>(d, "m_textField_Minute")->setText(QString::fromLatin1(m));
    child<QLineEdit>(d, "m_textField_Second")->setText(QString::fromLatin1(s));
    button(d, "m_goBackButton")->click();
  }
  // Picks the 16th and plays from 10:20:30.
  static bool playMarch16(SearchDialog* d) {
    if (!pickMarch16(d)) return false;
    goAt(d, "10", "20", "30");
    return true;
  }
  // A playback window connected to `sim` (started here) with the 16th
  // picked and its time line in; nullptr when any of it failed.
  SearchDialog* pickedMarch16On(DvrSim& sim) {
    const int port = sim.start();
    if (port <= 0) return nullptr;
    SearchDialog* d = openWindow()->dialog();
    return connectUp(d, port) && pickMarch16(d) ? d : nullptr;
  }
  // Presses Go at the typed time; the search transfer the simulator got for
  // it ("" when none came).
  static QString goAndTransfer(const DvrSim& sim, SearchDialog* d, const char* h, const char* m, const char* s) {
    const std::size_t mark = sim.requests().size();
    goAt(d, h, m, s);
    if (!QTest::qWaitFor([&] { return !searchTransfers(sim, mark).isEmpty(); }, kWait)) return {};
    return searchTransfers(sim, mark)[0];
  }
  // A two-channel simulator whose daylight-saving window runs from 02:00 on
  // the 16th to midnight.
  static DvrSim::Options daylightSaving() {
    DvrSim::Options o = simOptions(2);
    o.dlsBegin = utc(2010, 3, 16, 2);
    o.dlsEnd = utc(2010, 3, 17);
    return o;
  }

 private slots:
  void init() {
    menu_ = std::make_unique<MainMenu>(
        SessionFactory{}, [this](PlaybackPanelPort& panel) -> std::unique_ptr<PlaybackSessionControl> {
          return std::make_unique<CountedSession>(panel, alive_);
        });
  }
  void cleanup() {
    menu_.reset();  // deletes the windows left, each waiting for its session
    QCOMPARE(alive_.load(), 0);
    QCOMPARE(sessionThreads(), QStringList());
  }

  void playAWholeSession() {
    DvrSim sim(simOptions(4));
    const int port = sim.start();
    QVERIFY2(port > 0, sim.error().c_str());
    SearchDialog* d = openWindow()->dialog();
    QVERIFY(connectUp(d, port));
    QTRY_COMPARE_WITH_TIMEOUT(text(d, "m_textField_currPlaySpeed"), QStringLiteral("Paused"), kWait);

    QVERIFY(playMarch16(d));
    for (int day = 1; day <= 31; ++day)
      QCOMPARE(d->calendar()->FindItemByDay(day)->Highlight(), day >= 15 && day <= 17);
    QCOMPARE(text(d, "m_textField_currPlaySpeed"), QStringLiteral("Play (X1)"));
    const std::int64_t t = utc(2010, 3, 16, 10, 20, 30);
    QTRY_VERIFY_WITH_TIMEOUT(panesShowRecordings(d, 4, t, t + 10), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(text(d, "m_textField_Time").startsWith(QStringLiteral("2010-03-16 10:2")), kWait);
    QCOMPARE(d->calendar()->getSelectedDay(), 16);

    std::size_t mark = sim.requests().size();
    button(d, "m_ffButton")->click();
    QCOMPARE(text(d, "m_textField_currPlaySpeed"), QStringLiteral("FF X1"));
    button(d, "m_ffButton")->click();
    QCOMPARE(text(d, "m_textField_currPlaySpeed"), QStringLiteral("FF X2"));
    QTRY_VERIFY_WITH_TIMEOUT(searchTransfers(sim, mark).size() == 2, kWait);
    QVERIFY(searchTransfers(sim, mark).last().contains(QStringLiteral("cmd=11(")));
    const std::int64_t before = shownSecond(d->imageView(0), 0, t);
    QVERIFY(before >= t);
    QTRY_VERIFY_WITH_TIMEOUT(shownSecond(d->imageView(0), 0, before) > before + 2, kWait);

    // Pause, then one frame forward.
    mark = sim.requests().size();
    button(d, "m_playButton")->click();
    QCOMPARE(text(d, "m_textField_currPlaySpeed"), QStringLiteral("Paused"));
    QVERIFY(button(d, "m_fowardFrameButton")->isEnabled());
    QVERIFY(!button(d, "m_ffButton")->isEnabled());
    button(d, "m_fowardFrameButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(searchTransfers(sim, mark).size() == 2, kWait);
    QVERIFY(searchTransfers(sim, mark)[0].contains(QStringLiteral("cmd=16(")));
    QVERIFY(searchTransfers(sim, mark)[1].contains(QStringLiteral("cmd=4(")));

    // A layout change during FF X4: pause, the new page's mask, FF X4 again.
    button(d, "m_playButton")->click();
    for (int i = 0; i < 3; ++i) button(d, "m_ffButton")->click();
    QCOMPARE(text(d, "m_textField_currPlaySpeed"), QStringLiteral("FF X4"));
    QTRY_VERIFY_WITH_TIMEOUT(searchTransfers(sim, 0).last().contains(QStringLiteral("cmd=12(")), kWait);
    mark = sim.requests().size();
    button(d, "m_split_1")->click();
    QTRY_VERIFY_WITH_TIMEOUT(searchTransfers(sim, mark).size() == 2, kWait);
    const QStringList change = searchTransfers(sim, mark);
    QVERIFY2(change[0].contains(QStringLiteral("cmd=16(")) && change[0].contains(QStringLiteral("channel_mask=0x0000")),
             qPrintable(change[0]));
    QVERIFY2(change[1].contains(QStringLiteral("cmd=12(")) && change[1].contains(QStringLiteral("channel_mask=0x0001")),
             qPrintable(change[1]));
    QCOMPARE(text(d, "m_textField_currPlaySpeed"), QStringLiteral("FF X4"));

    QElapsedTimer timer;
    timer.start();
    button(d, "m_connectButton")->click();  // Disconnect
    qInfo("Disconnect returned after %lld ms", static_cast<long long>(timer.elapsed()));
    QVERIFY2(timer.elapsed() < 1000, "Disconnect blocked");
    QCOMPARE(text(d, "m_textField_currPlaySpeed"), QStringLiteral("Stopped"));
    QTRY_COMPARE_WITH_TIMEOUT(text(d, "m_textField_Time"), QStringLiteral("Disconnected"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(button(d, "m_connectButton")->isEnabled(), kWait);
    QVERIFY(!d->calendar()->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(sim.openConnections(), 0, kWait);
    QTRY_COMPARE(sessionThreads(), QStringList());
  }

  // Inside the day's daylight-saving window the DVR's clock runs an hour
  // ahead of the recording times: Go asks for an hour earlier than typed, and
  // the time shown is the typed one again.
  void daylightSavingHour() {
    const DvrSim::Options o = daylightSaving();
    DvrSim sim(o);
    const int port = sim.start();
    QVERIFY2(port > 0, sim.error().c_str());
    SearchDialog* d = openWindow()->dialog();
    QVERIFY(connectUp(d, port));
    QVERIFY(playMarch16(d));
    QCOMPARE(d->calendar()->getDlsBegin(), o.dlsBegin);
    const std::int64_t asked = utc(2010, 3, 16, 9, 20, 30);  // 10:20:30 typed
    QTRY_VERIFY_WITH_TIMEOUT(panesShowRecordings(d, 2, asked, asked + 10), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(text(d, "m_textField_Time").startsWith(QStringLiteral("2010-03-16 10:2")), kWait);
  }

  // Paging away from the day and back asks for its time line again, and Go
  // waits for it: the time asked for and the time shown follow the day's own
  // window, not one cleared meanwhile.
  void daylightSavingAfterPagingAwayAndBack() {
    DvrSim sim(daylightSaving());
    SearchDialog* d = pickedMarch16On(sim);
    QVERIFY2(d, sim.error().c_str());
    CalendaCtrl* cal = d->calendar();
    QTest::mouseClick(cal, Qt::LeftButton, {}, cal->toQt(cal->getForwardButtonRect()).center().toPoint());
    QCOMPARE(cal->getSelectedMonth(), 4);
    QTRY_VERIFY_WITH_TIMEOUT(cal->getDlsBegin() == 0 && !button(d, "m_goBackButton")->isEnabled(), kWait);
    QTest::mouseClick(cal, Qt::LeftButton, {}, cal->toQt(cal->getBackButtonRect()).center().toPoint());
    QCOMPARE(cal->getSelectedDay(), 16);
    QTRY_VERIFY_WITH_TIMEOUT(button(d, "m_goBackButton")->isEnabled(), kWait);
    QCOMPARE(cal->getDlsBegin(), utc(2010, 3, 16, 2));
    const QString sent = goAndTransfer(sim, d, "10", "20", "30");
    QVERIFY2(sent.contains(QStringLiteral("(2010-03-16T09:20:30)")), qPrintable(sent));
    QTRY_VERIFY_WITH_TIMEOUT(text(d, "m_textField_Time").startsWith(QStringLiteral("2010-03-16 10:2")), kWait);
  }

  // A time in the hour the clock skips when the window opens (02:00 to
  // 03:00) is shown by no recording: it is asked for as typed and shown as
  // the DVR's clock read then, an hour later; never an hour earlier.
  void typedTimeInTheSkippedHour() {
    DvrSim sim(daylightSaving());
    SearchDialog* d = pickedMarch16On(sim);
    QVERIFY2(d, sim.error().c_str());
    const QString sent = goAndTransfer(sim, d, "2", "30", "0");
    QVERIFY2(sent.contains(QStringLiteral("(2010-03-16T02:30:00)")), qPrintable(sent));
    const std::int64_t t = utc(2010, 3, 16, 2, 30);
    QTRY_VERIFY_WITH_TIMEOUT(panesShowRecordings(d, 2, t, t + 10), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(text(d, "m_textField_Time").startsWith(QStringLiteral("2010-03-16 03:30:")), kWait);
  }

  // Options > DNS Server reaches the playback session: "localhost", which
  // only the system knows, fails with the session's own servers and connects
  // with the system's resolver.
  void dnsServerChoiceReachesTheSession() {
    DvrSim sim(simOptions(2));
    const int port = sim.start();
    QVERIFY2(port > 0, sim.error().c_str());
    SearchDialog* d = openWindow()->dialog();
    const auto connectToLocalhost = [&] {
      child<QLineEdit>(d, "m_textField_IPDNS")->setText(QStringLiteral("localhost"));
      child<QLineEdit>(d, "m_textField_Port")->setText(QString::number(port));
      button(d, "m_connectButton")->click();
    };
    connectToLocalhost();
    QTRY_COMPARE_WITH_TIMEOUT(text(d, "m_textField_Time"), QStringLiteral("Connection Failed"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!d->sessionRunning(), kWait);
    QCOMPARE(sim.connectionsAccepted(), 0);

    AppSettings::setDnsServer({DnsServerChoice::Kind::System, {}});
    connectToLocalhost();
    QTRY_COMPARE_WITH_TIMEOUT(button(d, "m_connectButton")->text(), QStringLiteral("Disconnect"), kWait);
    QVERIFY(sim.connectionsAccepted() > 0);
    AppSettings::setDnsServer({});
  }

  // Closing during playback returns at once; the window goes with its
  // session, every connection closes and no session thread is left.
  void closingDuringPlayback() {
    DvrSim sim(simOptions(4));
    const int port = sim.start();
    QVERIFY2(port > 0, sim.error().c_str());
    QPointer<SearchWindow> w = openWindow();
    QVERIFY(connectUp(w->dialog(), port));
    QVERIFY(playMarch16(w->dialog()));
    const std::int64_t t = utc(2010, 3, 16, 10, 20, 30);
    QTRY_VERIFY_WITH_TIMEOUT(panesShowRecordings(w->dialog(), 4, t, t + 10), kWait);
    QVERIFY(!sessionThreads().isEmpty());

    QElapsedTimer timer;
    timer.start();
    QVERIFY(w->close());
    qInfo("close returned after %lld ms", static_cast<long long>(timer.elapsed()));
    QVERIFY2(timer.elapsed() < 1000, "closing the window blocked");
    QTRY_VERIFY_WITH_TIMEOUT(!w, kWait);
    QCOMPARE(alive_.load(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(sim.openConnections(), 0, kWait);
    QCOMPARE(sessionThreads(), QStringList());
  }
};

QTEST_MAIN(PlaybackWindowTest)
#include "playback_window_test.moc"
