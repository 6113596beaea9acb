// The play-state rules the playback controls share: which code goes on the
// wire (same-play), which codes leave the text alone, which playback time is
// shown from the channels' times, the daylight-saving hour both ways, and
// the times the commands' 32-bit fields carry.
#include <QtTest>

#include "playback/play_state.h"
#include "playback/wire_time.h"

using namespace vyx;

class PlayStateTest : public QObject {
  Q_OBJECT

 private slots:
  // Play while already playing at X1 goes out as command 0 (a new start
  // time, same play); every other press goes out as its code.
  void wireCommand() {
    QCOMPARE(play::wireCommand(play::kPlay, play::kPlay), 0);
    QCOMPARE(play::wireCommand(play::kPlay, play::kPaused), 1);
    QCOMPARE(play::wireCommand(play::kPlay, play::kFf2), 1);
    QCOMPARE(play::wireCommand(play::kPaused, play::kPaused), 16);
    QCOMPARE(play::wireCommand(play::kStepForward, play::kStepForward), 4);
  }

  void texts() {
    for (int code : {4, 5, 6, 7, 18, -1}) QVERIFY2(play::text(code).empty(), qPrintable(QString::number(code)));
    QCOMPARE(QString::fromLatin1(play::text(17).data()), QStringLiteral("REW X32"));
    QCOMPARE(QString::fromLatin1(play::text(0).data()), QStringLiteral("Stopped"));
  }

  void shownTime_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QList<int>>("times");  // channels 0.. in order, the rest 0
    QTest::addColumn<int>("shown");
    QTest::newRow("none reported") << 1 << QList<int>{0, 0, 0} << 0;
    QTest::newRow("forward: latest, zeros skipped") << 11 << QList<int>{0, 50, 0, 70, 60} << 70;
    QTest::newRow("step forward: latest") << 4 << QList<int>{50, 70} << 70;
    QTest::newRow("backward: earliest non-zero") << 9 << QList<int>{0, 50, 0, 30, 40} << 30;
    QTest::newRow("step back: earliest") << 5 << QList<int>{50, 30} << 30;
    QTest::newRow("paused: first non-zero") << 16 << QList<int>{0, 50, 30, 70} << 50;
    QTest::newRow("stopped: first non-zero") << 0 << QList<int>{0, 0, 30, 70} << 30;
  }
  void shownTime() {
    QFETCH(int, code);
    QFETCH(QList<int>, times);
    QFETCH(int, shown);
    std::array<std::int32_t, 16> t{};
    for (qsizetype i = 0; i < times.size(); ++i) t[static_cast<unsigned>(i)] = times[i];
    QCOMPARE(play::shownTime(t, code), shown);
  }

  // Go asks for the recorded time that is shown as the typed one. The window
  // (recorded time) opens at B = 02:00 and closes at E = 20:00: the wall
  // clock skips 02:00-03:00 and repeats 20:00-21:00.
  void daylightSavingHour_data() {
    QTest::addColumn<qint64>("typed");
    QTest::addColumn<qint64>("asked");
    QTest::addColumn<qint64>("shown");
    const qint64 h = 3600, B = 2 * h;
    QTest::newRow("before the window") << B - h / 2 << B - h / 2 << B - h / 2;
    QTest::newRow("the skipped hour: as typed, shown an hour later") << B + h / 2 << B + h / 2 << B + 3 * h / 2;
    QTest::newRow("end of the skipped hour") << B + h << B + h << B + 2 * h;
    QTest::newRow("first second shown in the window") << B + h + 1 << B + 1 << B + h + 1;
    QTest::newRow("inside") << 12 * h << 11 * h << 12 * h;
    QTest::newRow("the window's end as shown") << 20 * h << 19 * h << 20 * h;
    QTest::newRow("the repeated hour: its first pass") << 20 * h + h / 2 << 19 * h + h / 2 << 20 * h + h / 2;
    QTest::newRow("after the window") << 21 * h << 21 * h << 21 * h;
  }
  void daylightSavingHour() {
    QFETCH(qint64, typed);
    QFETCH(qint64, asked);
    QFETCH(qint64, shown);
    const std::int64_t begin = 2 * 3600, end = 20 * 3600;
    QCOMPARE(play::recordedForShown(typed, begin, end), asked);
    QCOMPARE(play::shownFromRecorded(asked, begin, end), shown);
    QCOMPARE(play::recordedForShown(typed, 0, 0), typed);  // a day without a window
  }

  // Signed 32-bit seconds with 0 for "no time": 1970-01-01 00:00:01 to
  // 2038-01-19 03:14:07; a month counts by its 1st day.
  void wireTimes() {
    const qint64 y1900 = -2208988800, y2100 = 4102444800;
    for (qint64 t : {qint64(0), qint64(-1), y1900, y2100, qint64(0x80000000)})
      QVERIFY2(!wire_time::fits(t) && !wire_time::toWire(t), qPrintable(QString::number(t)));
    QCOMPARE(wire_time::toWire(1).value_or(0), 1);
    QCOMPARE(wire_time::toWire(0x7FFFFFFF).value_or(0), 0x7FFFFFFF);
    QVERIFY(!wire_time::monthFits({1970, 1}));  // its 1st is 0
    QVERIFY(wire_time::monthFits({1970, 2}));
    QVERIFY(wire_time::monthFits({2038, 1}));
    QVERIFY(!wire_time::monthFits({2038, 2}));
    QVERIFY(wire_time::clampMonth({2040, 6}) == (wire_time::Month{2038, 1}));
    QVERIFY(wire_time::clampMonth({1969, 12}) == (wire_time::Month{1970, 2}));
    QVERIFY(wire_time::clampMonth({2010, 3}) == (wire_time::Month{2010, 3}));
  }
};

QTEST_MAIN(PlayStateTest)
#include "play_state_test.moc"
