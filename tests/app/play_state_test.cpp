// The play-state rules the playback controls share: which code goes on the
// wire (same-play), which codes leave the text alone, and which playback
// time is shown from the channels' times.
#include <QtTest>

#include "playback/play_state.h"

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
};

QTEST_MAIN(PlayStateTest)
#include "play_state_test.moc"
