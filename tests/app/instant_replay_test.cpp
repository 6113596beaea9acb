// Instant replay from a live window, with scripted live and playback
// sessions: R (or the pane menu) opens a playback window on the same DVR
// that connects, shows the moment's day, waits for its time line and plays
// the channel alone from the DVR time 30 s ago exactly as Go would (the
// daylight-saving hour, a moment on the day before in another month); it is
// not offered before the DVR's time is known, and it gives up when the
// playback session ends first or another day is picked meanwhile.
#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "app/instant_replay.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/search_dialog.h"
#include "app/search_window.h"
#include "app/video_ci_view.h"
#include "fake_desktop.h"

using namespace vyx;
using vyx::test::FakePlaybackSession;

namespace {

constexpr int kRequestWait = 4000;  // ms: the calendar's requests go out 0.5 to 1.5 s after they are made

qint64 utc(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
  return QDateTime(QDate(y, m, d), QTime(hh, mm, ss), Qt::UTC).toSecsSinceEpoch();
}

QString text(const QWidget* w, const char* name) {
  return w->findChild<QLineEdit*>(QLatin1String(name))->text();
}

}  // namespace

class InstantReplayTest : public QObject {
  Q_OBJECT

  test::FakeDesktop desktop_;

  // A live window connected to "dvr.test" whose channel 3 reports `dvrTime`.
  MainWindow* liveWindow(std::int32_t dvrTime) {
    MainWindow* w = desktop_.openLiveWindow();
    Main_Dialog* d = w->dialog();
    d->setConnInfo(QStringLiteral("dvr.test"), QStringLiteral("6000"), QStringLiteral("admin"),
                   QStringLiteral("4321"));
    w->findChild<QPushButton*>(QStringLiteral("m_connectButton"))->click();
    desktop_.live().made.back()->reportFromThread([](PanelPort& p) { p.showConnState(ConnState::Connected); });
    desktop_.live().made.back()->times[3] = dvrTime;
    if (!QTest::qWaitFor([d] { return d->panelState() == Main_Dialog::PanelState::Connected; }))
      qFatal("not connected");
    return w;
  }
  static QAction* replayItem(MainWindow* w) { return w->findChild<QAction*>(QStringLiteral("actionReplay")); }
  // Presses R with `channel` selected; the playback window that opens.
  SearchWindow* pressR(MainWindow* w, int channel) {
    w->dialog()->setSelectChannel(channel);
    if (!QTest::qWaitFor([w] { return replayItem(w)->isEnabled(); })) qFatal("replay not offered");
    QApplication::setActiveWindow(w);  // the key is the live window's
    if (!QTest::qWaitForWindowActive(w)) qFatal("window not active");
    QTest::keyClick(w, Qt::Key_R);
    return desktop_.menu().searchWindows().isEmpty() ? nullptr : desktop_.menu().searchWindows().last();
  }
  FakePlaybackSession& session() { return *desktop_.playback().made.back(); }
  // "transfer <code> <time> <mask>" lines with a start time.
  std::vector<std::string> transfersWithTime() {
    std::vector<std::string> out;
    for (const auto& l : desktop_.playback().journal->lines()) {
      const QStringList f = QString::fromStdString(l).split(QLatin1Char(' '));
      if (f.size() == 4 && f[0] == QStringLiteral("transfer") && f[2] != QStringLiteral("0")) out.push_back(l);
    }
    return out;
  }
  // The playback session is up and has sent its first pause.
  void sessionReady() {
    session().reportFromThread([](PlaybackPanelPort& p) {
      p.showConnState(ConnState::Connected);
      p.onPlayState(16);
    });
  }

 private slots:
  void initTestCase() { QVERIFY(desktop_.setUp()); }
  void init() { desktop_.init(); }
  void cleanup() { desktop_.cleanup(); }

  void replaysTheChannelAsGoWould_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<qint64>("dvrTime");
    QTest::addColumn<qint64>("dlsBegin");  // of the moment's day
    QTest::addColumn<qint64>("dlsEnd");
    QTest::addColumn<qint64>("sent");
    QTest::newRow("noon") << 2 << utc(2010, 3, 17, 12) << qint64{0} << qint64{0} << utc(2010, 3, 17, 11, 59, 30);
    QTest::newRow("inside the daylight-saving window")
        << 5 << utc(2010, 7, 1, 15, 0, 10) << utc(2010, 7, 1, 2) << utc(2010, 7, 2) << utc(2010, 7, 1, 13, 59, 40);
    QTest::newRow("30 s back is the day before, in the month before")
        << 0 << utc(2010, 4, 1, 0, 0, 10) << qint64{0} << qint64{0} << utc(2010, 3, 31, 23, 59, 40);
  }
  void replaysTheChannelAsGoWould() {
    QFETCH(int, channel);
    QFETCH(qint64, dvrTime);
    QFETCH(qint64, dlsBegin);
    QFETCH(qint64, dlsEnd);
    QFETCH(qint64, sent);
    MainWindow* live = liveWindow(static_cast<std::int32_t>(dvrTime));
    SearchWindow* w = pressR(live, channel);
    QVERIFY(w);
    SearchDialog* d = w->dialog();
    QCOMPARE(text(d, "m_textField_IPDNS"), QStringLiteral("dvr.test"));
    QCOMPARE(text(d, "m_textField_Pwd"), QStringLiteral("4321"));
    QVERIFY(desktop_.playback().journal->contains("start dvr.test:6000 admin 4321"));
    QCOMPARE(d->getSplitMode(), 1);
    QCOMPARE(d->getGroupCount(), channel);
    QVERIFY(d->imageView(channel)->isVisible());

    sessionReady();
    const std::int64_t moment = dvrTime - 30;
    const std::int64_t day = moment - moment % 86400;  // times after 1970
    QTRY_COMPARE(d->calendar()->getSelectedDate(), day);
    QTRY_VERIFY_WITH_TIMEOUT(desktop_.playback().journal->contains("logTimeLine " + std::to_string(day)), kRequestWait);
    QVERIFY(transfersWithTime().empty());  // nothing before the day's time line is in
    session().reportFromThread([dlsBegin, dlsEnd](PlaybackPanelPort& p) {
      p.onLogDate(0x7fffffff);
      p.onTimeLine(dlsBegin, dlsEnd);
    });
    const std::string mask = QString::number(1u << channel, 16).toStdString();
    QTRY_COMPARE(transfersWithTime(), std::vector<std::string>{"transfer 1 " + std::to_string(sent) + " " + mask});
    QCOMPARE(text(d, "m_textField_currPlaySpeed"), QStringLiteral("Play (X1)"));
    QVERIFY(!d->findChild<InstantReplay*>());
  }

  // No DVR time, no replay: the item is disabled and R opens nothing until
  // the time is known, and again after Disconnect.
  void replayNeedsTheDvrTime() {
    MainWindow* w = liveWindow(0);
    QVERIFY(!replayItem(w)->isEnabled());
    QTest::keyClick(w, Qt::Key_R);
    QVERIFY(desktop_.menu().searchWindows().isEmpty());
    desktop_.live().made.back()->times[7] = static_cast<std::int32_t>(utc(2010, 3, 17, 12));
    QTRY_VERIFY(replayItem(w)->isEnabled());  // at the panel's next clock tick
    w->findChild<QPushButton*>(QStringLiteral("m_connectButton"))->click();  // Disconnect
    QVERIFY(!replayItem(w)->isEnabled());
    QTest::keyClick(w, Qt::Key_R);
    QVERIFY(desktop_.menu().searchWindows().isEmpty());
    // A playback window offers no replay of its own.
    SearchWindow* playback = desktop_.menu().openSearchWindow();
    QVERIFY(!playback->findChild<QAction*>(QStringLiteral("actionReplay")));
  }

  // A session that ends before it is ready, or another day picked before
  // the time line arrives: the replay gives up and asks for no time.
  void replayGivesUp() {
    MainWindow* live = liveWindow(static_cast<std::int32_t>(utc(2010, 3, 17, 12)));
    SearchWindow* w = pressR(live, 1);
    QPointer<InstantReplay> replay = w->dialog()->findChild<InstantReplay*>();
    QVERIFY(replay);
    QSignalSpy finished(replay.data(), &InstantReplay::finished);
    session().reportFromThread([](PlaybackPanelPort& p) {
      p.showStatus("Connection Failed");
      p.showConnState(ConnState::Idle);
    });
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toBool(), false);
    QCOMPARE(text(w->dialog(), "m_textField_Time"), QStringLiteral("Connection Failed"));

    w = pressR(live, 1);
    replay = w->dialog()->findChild<InstantReplay*>();
    QSignalSpy gaveUp(replay.data(), &InstantReplay::finished);
    sessionReady();
    QTRY_COMPARE(w->dialog()->calendar()->getSelectedDay(), 17);
    w->dialog()->calendar()->clickDay(16);  // the user's own choice
    session().reportFromThread([](PlaybackPanelPort& p) { p.onTimeLine(0, 0); });
    QTRY_COMPARE(gaveUp.size(), 1);
    QCOMPARE(gaveUp[0][0].toBool(), false);
    QVERIFY(transfersWithTime().empty());
    QTRY_VERIFY(!replay);
  }
};

QTEST_MAIN(InstantReplayTest)
#include "instant_replay_test.moc"
