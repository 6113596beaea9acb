// The day timeline of a playback panel with a scripted playback session: it
// is enabled exactly when Go is; a click or a drag's release plays from that
// time exactly as Go does (the daylight-saving hour included), a drag asks
// nothing before the release; the marker follows the time being played, to
// the next day too, and the wheel zooms around it.
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "app/calendar_dates.h"
#include "app/day_timeline.h"
#include "app/search_dialog.h"
#include "fake_playback_session.h"
#include "pointer_events.h"
#include "qt_child.h"

using namespace vyx;
using vyx::test::FakePlaybackFactory;
using vyx::test::FakePlaybackSession;
using vyx::test::mouse;
using vyx::test::wheel;

namespace {

std::int64_t utc(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
  return QDateTime(QDate(y, m, d), QTime(hh, mm, ss), Qt::UTC).toSecsSinceEpoch();
}

}  // namespace

class DayTimelineTest : public QObject {
  Q_OBJECT

  std::unique_ptr<FakePlaybackFactory> fake_;
  std::unique_ptr<SearchDialog> dlg_;
  DayTimeline* timeline_ = nullptr;

  FakePlaybackSession& session() { return *fake_->made.back(); }
  template <class T>
  T* child(const char* name) {
    return test::child<T>(dlg_.get(), name);
  }
  QPushButton* go() { return child<QPushButton>("m_goBackButton"); }
  std::vector<std::string> transfers() {
    std::vector<std::string> out;
    for (const auto& l : fake_->journal->lines())
      if (l.rfind("transfer ", 0) == 0) out.push_back(l);
    return out;
  }
  void connectUp() {
    child<QPushButton>("m_connectButton")->click();
    session().reportFromThread([](PlaybackPanelPort& p) { p.showConnState(ConnState::Connected); });
    QTRY_VERIFY(dlg_->panelState() == Main_Dialog::PanelState::Connected);
  }
  // Shows the month with the day holding recordings, picks the day as a
  // click on the calendar does and answers its time line with this
  // daylight-saving window.
  void pickDay(int y, int m, int d, std::int64_t dlsBegin, std::int64_t dlsEnd) {
    dlg_->calendar()->setMonth(y, m);
    dlg_->calendar()->onLogDate(static_cast<std::int32_t>(1u << (d - 1)));
    dlg_->calendar()->clickDay(d);
    dlg_->calendar()->onTimeLine(dlsBegin, dlsEnd);
  }
  // Plays the picked day at `time` as the session's sender reports show it.
  void playingAt(std::int64_t time) {
    session().times[0] = static_cast<std::int32_t>(time);
    dlg_->timerProc();
  }

 private slots:
  void init() {
    fake_ = std::make_unique<FakePlaybackFactory>();
    dlg_ = std::make_unique<SearchDialog>(fake_->factory());
    dlg_->resize(1100, 760);
    dlg_->show();
    if (!QTest::qWaitForWindowExposed(dlg_.get())) qFatal("panel not shown");
    timeline_ = dlg_->timeline();
  }
  void cleanup() {
    dlg_.reset();
    fake_.reset();
  }

  // Below the video and as wide as it; enabled with Go through a session's life.
  void enabledExactlyWhenGoIs() {
    QWidget* box = child<QWidget>("m_viewBox");
    QVERIFY(timeline_->geometry().top() > box->geometry().bottom());
    QCOMPARE(timeline_->width(), box->width());
    const auto same = [this] { return timeline_->isEnabled() == go()->isEnabled(); };
    QVERIFY(!timeline_->isEnabled() && same());
    connectUp();
    QVERIFY(same());
    pickDay(2010, 3, 14, 0, 0);
    QVERIFY(go()->isEnabled() && same());
    dlg_->calendar()->setMonth(2010, 4);  // another month: no day, Go waits
    QVERIFY(!go()->isEnabled() && same());
    QCOMPARE(timeline_->day(), std::int64_t{0});
    pickDay(2010, 4, 2, 0, 0);
    QVERIFY(go()->isEnabled() && same());
    QCOMPARE(timeline_->day(), utc(2010, 4, 2));
    child<QPushButton>("m_connectButton")->click();  // Disconnect
    QVERIFY(!go()->isEnabled() && same());
  }

  // A click asks for exactly what Go asks for with the time clicked typed
  // in: the same transfer, an hour earlier inside the daylight-saving window.
  void clickGoesToTheTimeAsGoDoes_data() {
    QTest::addColumn<int>("at");      // seconds after 00:00 clicked
    QTest::addColumn<int>("zoomIn");  // wheel notches first
    QTest::addColumn<int>("sent");    // seconds after 00:00 asked for
    QTest::newRow("00:00 before the window") << 0 << 0 << 0;
    QTest::newRow("noon inside it") << 43200 << 0 << 43200 - 3600;
    QTest::newRow("last second of the day") << 86399 << 0 << 86399 - 3600;
    // 02:00:45 lies in the hour the clock skips as the window opens: asked
    // for as clicked (play::recordedForShown).
    QTest::newRow("10 min level, to the second") << 7245 << 2 << 7245;
  }
  void clickGoesToTheTimeAsGoDoes() {
    QFETCH(int, at);
    QFETCH(int, zoomIn);
    QFETCH(int, sent);
    connectUp();
    const std::int64_t day = utc(2010, 3, 14);
    pickDay(2010, 3, 14, day + 2 * 3600, day + 86400);
    playingAt(day + at);  // the marker, which the wheel zooms around
    wheel(timeline_, timeline_->rect().center(), zoomIn);
    QVERIFY(timeline_->scale().start() <= at && at <= timeline_->scale().end());
    fake_->journal->clear();

    const QPointF point = timeline_->pointAt(at);
    mouse(timeline_, QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton);
    mouse(timeline_, QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
    const auto byTimeline = transfers();
    QCOMPARE(byTimeline, std::vector<std::string>{"transfer 1 " + std::to_string(day + sent) + " ffff"});
    QCOMPARE(child<QLineEdit>("m_textField_currPlaySpeed")->text(), QStringLiteral("Play (X1)"));
    QCOMPARE(child<QLineEdit>("m_textField_Hour")->text().toInt(), at / 3600);
    fake_->journal->clear();
    go()->click();  // the fields hold the time the timeline chose
    QCOMPARE(transfers(), byTimeline);
  }

  // The marker follows the pointer while the button is held; only the
  // release asks, for the time under it.
  void dragAsksOnlyOnRelease() {
    connectUp();
    const std::int64_t day = utc(2010, 3, 14);
    pickDay(2010, 3, 14, 0, 0);
    playingAt(day + 36000);
    wheel(timeline_, timeline_->pointAt(1000), 1);  // 1 h around the marker at 10:00
    QCOMPARE(timeline_->scale().start(), 36000 - 1800);
    fake_->journal->clear();
    mouse(timeline_, QEvent::MouseButtonPress, timeline_->pointAt(35000), Qt::LeftButton, Qt::LeftButton);
    for (int t : {35500, 36500, 37000})
      mouse(timeline_, QEvent::MouseMove, timeline_->pointAt(t), Qt::NoButton, Qt::LeftButton);
    QVERIFY(transfers().empty());
    mouse(timeline_, QEvent::MouseButtonRelease, timeline_->pointAt(37000), Qt::LeftButton, Qt::NoButton);
    const auto t = transfers();
    QCOMPARE(t.size(), std::size_t{1});
    const std::int64_t asked = std::stoll(t[0].substr(11));
    QCOMPARE(asked, day + 37000);
    QVERIFY(timeline_->marker() == 37000);  // where playback is about to be
  }

  // The marker shows the time played on the picked day, follows it past the
  // zoomed window and onto the next day, and is gone while nothing plays.
  void markerFollowsThePlayback() {
    connectUp();
    const std::int64_t day = utc(2010, 3, 14);
    pickDay(2010, 3, 14, 0, 0);
    QCOMPARE(timeline_->day(), day);
    dlg_->goToTimeOfDay(45296);
    playingAt(day + 45296);
    QVERIFY(timeline_->marker() == 45296);
    wheel(timeline_, timeline_->pointAt(1000), 2);  // around the marker, not the pointer
    QCOMPARE(timeline_->scale().level(), TimelineScale::Level::TenMinutes);
    QCOMPARE(timeline_->scale().start(), 45296 - 300);
    playingAt(day + 45296 + 400);  // past the window's end
    QVERIFY(timeline_->scale().start() <= 45696 && 45696 <= timeline_->scale().end());
    playingAt(day + 86400 + 5);  // the next day: the calendar and the bar move to it
    QCOMPARE(dlg_->calendar()->getSelectedDay(), 15);
    QCOMPARE(timeline_->day(), day + 86400);
    QVERIFY(timeline_->marker() == 5);
    dlg_->calendar()->clickDay(20);  // another day asked for: no marker until it plays
    QVERIFY(!timeline_->marker());
  }
};

QTEST_MAIN(DayTimelineTest)
#include "day_timeline_test.moc"
