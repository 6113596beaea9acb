// The new window features against the DVR simulator on 127.0.0.1, used as a
// person would: a live pane zoomed with the wheel stays zoomed while its
// video runs; its context menu's "Replay last 30 s" opens a playback window
// that connects by itself and plays that channel alone from 30 s before the
// DVR's time; a click on that window's day timeline plays from the time
// clicked. Afterwards no session thread is left.
#include <QDateTime>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>

#include "app/day_timeline.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/search_dialog.h"
#include "app/search_window.h"
#include "app/video_ci_view.h"
#include "dvrsim.h"
#include "pointer_events.h"
#include "playback/playback_session.h"
#include "session/live_session.h"
#include "test_pattern.h"
#include "window_driver.h"

using namespace vyx;
using dvrsim::DvrSim;
using test::child;
using test::click;
using test::wheel;

namespace {

constexpr int kWait = 20000;  // ms: connects, clips encoded on first use, pictures
constexpr int kFps = 10;

std::int64_t utc(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
  return QDateTime(QDate(y, m, d), QTime(hh, mm, ss), Qt::UTC).toSecsSinceEpoch();
}

DvrSim::Options simOptions() {
  DvrSim::Options o;
  o.port = 0;
  o.width = 352;
  o.height = 240;
  o.fps = kFps;
  o.clipSeconds = 2;
  o.maxChannel = 4;
  o.cacheDir = VYX_APP_REPLAY_CLIP_CACHE;
  o.dvrClock = utc(2010, 3, 17, 12);  // records 15, 16 and 17 March 2010 on every channel
  o.onProtocolErrors = [](const std::string& report) { QTest::qFail(report.c_str(), __FILE__, __LINE__); };
  return o;
}

// Sessions that resolve no name (the tests connect to 127.0.0.1).
DnsConfig noDns() {
  return DnsConfig{"vyxdns.test", "no-server", "no-server", 53};
}
SessionFactory liveSessions() {
  return [](PanelPort& panel) -> std::unique_ptr<LiveSessionControl> {
    LiveSessionOptions o;
    o.dns = noDns();
    o.ddns = DdnsConfig{"vyxddns.test", 1, o.dns};
    return std::make_unique<LiveSession>(panel, o);
  };
}
PlaybackSessionFactory playbackSessions() {
  return [](PlaybackPanelPort& panel) -> std::unique_ptr<PlaybackSessionControl> {
    PlaybackSessionOptions o;
    o.dns = noDns();
    o.ddns = DdnsConfig{"vyxddns.test", 1, o.dns};
    o.decodeThreads = 2;
    return std::make_unique<PlaybackSession>(panel, o);
  };
}

QStringList sessionThreads() {
  return test::threadsNamed([](const std::string& n) {
    return n.starts_with("search-") || n == "driver" || n == "recv" || n == "keepalive" || n == "requests" ||
           n == "render" || (n.starts_with("ch") && n.ends_with("-decode"));
  });
}

// The recorded second a pane shows, or -1.
std::int64_t shownSecond(const VideoCIView* view, int channel, std::int64_t near) {
  return test::shownSecond(view, channel, kFps, near);
}

}  // namespace

class ReplayWindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<MainMenu> menu_;

 private slots:
  void init() { menu_ = std::make_unique<MainMenu>(liveSessions(), playbackSessions()); }
  void cleanup() {
    menu_.reset();  // deletes the windows left, each waiting for its session
    QCOMPARE(sessionThreads(), QStringList());
  }

  void zoomReplayAndTimeline() {
    DvrSim sim(simOptions());
    const int port = sim.start();
    QVERIFY2(port > 0, sim.error().c_str());
    MainWindow* live = menu_->openLiveWindow();
    live->resize(1100, 800);
    QVERIFY(QTest::qWaitForWindowExposed(live));
    Main_Dialog* d = live->dialog();
    QVERIFY(test::connectUp(d, port, kWait));

    // The wheel on a live pane: zoomed, and still so as the pictures change.
    VideoCIView* pane = d->imageView(2);
    QTRY_VERIFY_WITH_TIMEOUT(pane->image() != nullptr, kWait);
    wheel(pane, pane->rect().center(), 3);
    QVERIFY(pane->isZoomed());
    const std::uint64_t seen = pane->image()->sequence;
    QTRY_VERIFY_WITH_TIMEOUT(pane->image()->sequence > seen + kFps, kWait);
    QVERIFY(pane->isZoomed());
    QCOMPARE(d->getSelectChannel(), 0);

    // Replay from that pane's menu, once the DVR's time is known.
    QTRY_VERIFY_WITH_TIMEOUT(d->canReplay(), kWait);
    QMenu* menu = test::openContextMenu(pane);
    QVERIFY(menu);
    const std::int64_t before = d->dvrClock() - 30;
    menu->findChild<QAction*>(QStringLiteral("paneReplay"))->trigger();
    menu->close();
    QCOMPARE(menu_->searchWindows().size(), 1);
    SearchDialog* p = menu_->searchWindows().first()->dialog();
    QTRY_COMPARE_WITH_TIMEOUT(child<QLineEdit>(p, "m_textField_currPlaySpeed")->text(), QStringLiteral("Play (X1)"),
                              kWait);
    QCOMPARE(p->getSplitMode(), 1);
    QCOMPARE(p->getGroupCount(), 2);
    QCOMPARE(p->calendar()->getSelectedDay(), 17);
    QVERIFY(p->displayChannelMask().mask() == 0x4);
    QTRY_VERIFY_WITH_TIMEOUT(shownSecond(p->imageView(2), 2, before) >= before, kWait);
    QVERIFY(shownSecond(p->imageView(2), 2, before) <= before + 15);
    // The DVR was asked to play that channel alone.
    QStringList plays;
    for (const dvrsim::ReceivedRequest& r : sim.requests())
      if (r.vyxc && r.code == 0x19 && r.fields.find("cmd=1(") != std::string::npos)
        plays << QString::fromStdString(r.fields);
    QCOMPARE(plays.size(), 1);
    QVERIFY2(plays[0].contains(QStringLiteral("channel_mask=0x0004")), qPrintable(plays[0]));

    // The day timeline: a click at 10:20:30 plays from there.
    DayTimeline* timeline = p->timeline();
    QVERIFY(timeline->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(timeline->marker().has_value(), kWait);
    const std::int64_t at = utc(2010, 3, 17, 10, 20, 30);
    click(timeline, timeline->pointAt(37230));
    QCOMPARE(child<QLineEdit>(p, "m_textField_Hour")->text(), QStringLiteral("10"));
    QTRY_VERIFY_WITH_TIMEOUT(shownSecond(p->imageView(2), 2, at) >= at, kWait);
    QVERIFY(shownSecond(p->imageView(2), 2, at) <= at + 15);
    QTRY_VERIFY_WITH_TIMEOUT(timeline->marker() >= 37230 && timeline->marker() <= 37230 + 15, kWait);
  }
};

QTEST_MAIN(ReplayWindowTest)
#include "replay_window_test.moc"
