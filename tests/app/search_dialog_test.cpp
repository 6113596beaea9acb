// The playback panel with a scripted playback session: each press as a
// (state, press) -> (code sent, text, enabled buttons) table, by button and
// by key, Go with the daylight-saving hour and the times the commands carry,
// when Go is enabled, the layout change during playback, the half-second
// timer (which time is shown, the calendar following it), the calendar's
// requests and answers, the receive loop's first pause arriving late, and
// the controls through connect and disconnect.
#include "app/search_dialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "app/calendar_dates.h"
#include "fake_playback_session.h"
#include "qt_child.h"

using namespace vyx;
using vyx::test::FakePlaybackFactory;
using vyx::test::FakePlaybackSession;

namespace {

std::int64_t utc(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
  return QDateTime(QDate(y, m, d), QTime(hh, mm, ss), Qt::UTC).toSecsSinceEpoch();
}

}  // namespace

class SearchDialogTest : public QObject {
  Q_OBJECT

  std::unique_ptr<FakePlaybackFactory> fake_;
  std::unique_ptr<SearchDialog> dlg_;
  QStringList alerts_;

  FakePlaybackSession& session() { return *fake_->made.back(); }
  std::vector<std::string> journal() { return fake_->journal->lines(); }
  template <class T>
  T* child(const char* name) {
    return test::child<T>(dlg_.get(), name);
  }
  QPushButton* button(const char* name) { return child<QPushButton>(name); }
  QString playText() { return child<QLineEdit>("m_textField_currPlaySpeed")->text(); }
  QString status() { return child<QLineEdit>("m_textField_Time")->text(); }
  QString playImage() { return button("m_playButton")->property("imageName").toString(); }
  // The transfers sent since the journal was last cleared.
  std::vector<std::string> transfers() {
    std::vector<std::string> out;
    for (const auto& l : journal())
      if (l.rfind("transfer ", 0) == 0) out.push_back(l);
    return out;
  }
  void connectUp() {
    button("m_connectButton")->click();
    session().reportFromThread([](PlaybackPanelPort& p) { p.showConnState(ConnState::Connected); });
    QTRY_VERIFY(dlg_->panelState() == Main_Dialog::PanelState::Connected);
  }
  // Shows the month with `day` holding recordings and selects the day, as
  // the month's answer and a click do, without waiting for the request timer.
  void pickDay(int year, int month, int day) {
    CalendaCtrl* cal = dlg_->calendar();
    cal->setMonth(year, month);
    cal->onLogDate(static_cast<std::int32_t>(1u << (day - 1)));
    cal->changeDay(cal->FindItemByDay(day));
  }
  // Clicks a day's cell on the calendar (which asks for its time line).
  void clickDay(int day) {
    CalendaCtrl* cal = dlg_->calendar();
    const QRectF r = cal->FindItemByDay(day)->ItemRect();
    QTest::mouseClick(cal, Qt::LeftButton, {},
                      QPoint(static_cast<int>(r.center().x()), static_cast<int>(cal->height() - r.center().y())));
  }
  // Go as the user gets there: a recorded day picked, its time line in, Go.
  void goOnAPickedDay() {
    pickDay(2010, 3, 5);
    dlg_->calendar()->onTimeLine(0, 0);
    button("m_goBackButton")->click();
  }
  // The key of each press: the Playback menu's items.
  static QKeySequence keyOf(const QString& press) {
    if (press == "play") return QKeySequence(Qt::Key_Space);
    if (press == "rew") return QKeySequence(Qt::SHIFT | Qt::Key_Left);
    if (press == "ff") return QKeySequence(Qt::SHIFT | Qt::Key_Right);
    if (press == "rframe") return QKeySequence(Qt::Key_Left);
    return QKeySequence(Qt::Key_Right);
  }
  // A (state, press) row: the press by its slot, or by its key once Go has
  // enabled the play button as it would be in use.
  void checkPress(bool byKey) {
    QFETCH(int, from);
    QFETCH(QString, press);
    QFETCH(int, sent);
    QFETCH(QString, text);
    QFETCH(bool, frames);
    QFETCH(bool, speeds);
    connectUp();
    if (byKey) goOnAPickedDay();
    // Reach the state the way the panel does (a step state keeps the text
    // of the pause before it).
    if (from == 4 || from == 5) dlg_->searchTransfer(16, 0);
    dlg_->searchTransfer(from, 0);
    fake_->journal->clear();

    const QString imageBefore = playImage();
    if (byKey) {
      button("m_connectButton")->setFocus();  // no text field takes the key
      QTest::keySequence(dlg_.get(), keyOf(press));
    } else {
      if (press == "play") dlg_->playButtonPressed();
      if (press == "rew") dlg_->rewButtonPressed();
      if (press == "ff") dlg_->ffButtonPressed();
      if (press == "rframe") dlg_->reverseFrameButtonPressed();
      if (press == "fframe") dlg_->fowardFrameButtonPressed();
    }

    const auto t = transfers();
    if (sent < 0) {
      QVERIFY(t.empty());
    } else {
      QCOMPARE(t.size(), size_t{1});
      QCOMPARE(t[0], "transfer " + std::to_string(sent) + " 0 ffff");
      QCOMPARE(dlg_->currPlaySpeed(), sent);
    }
    QCOMPARE(playText(), text);
    QCOMPARE(button("m_fowardFrameButton")->isEnabled(), frames);
    QCOMPARE(button("m_reverseFrameButton")->isEnabled(), frames);
    QCOMPARE(button("m_ffButton")->isEnabled(), speeds);
    QCOMPARE(button("m_rewButton")->isEnabled(), speeds);
    // Each press of play/pause swaps its two images.
    QCOMPARE(playImage() != imageBefore, press == "play");
  }

 private slots:
  void init() {
    fake_ = std::make_unique<FakePlaybackFactory>();
    dlg_ = std::make_unique<SearchDialog>(fake_->factory());
    dlg_->setAlertFunction([this](QWidget*, const QString& title, const QString& message) {
      alerts_ << title + QStringLiteral(" | ") + message;
    });
    alerts_.clear();
    // The panel alone is the window here: its keys are its own.
    dlg_->addActions(dlg_->keys()->actions());
    dlg_->resize(1000, 760);
    dlg_->show();
    QApplication::setActiveWindow(dlg_.get());
    if (!QTest::qWaitForWindowActive(dlg_.get())) qFatal("panel not active");
  }
  void cleanup() {
    dlg_.reset();
    fake_.reset();
  }

  void pressesFollowThePlayStates_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("press");
    QTest::addColumn<int>("sent");  // -1: nothing sent
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("frames");  // both frame-step buttons enabled
    QTest::addColumn<bool>("speeds");  // REW and FF enabled
    const QString play = "play", rew = "rew", ff = "ff", back = "rframe", fwd = "fframe";
    QTest::newRow("play from stopped") << 0 << play << 1 << "Play (X1)" << false << true;
    QTest::newRow("pause while playing") << 1 << play << 16 << "Paused" << true << false;
    QTest::newRow("pause during FF X4") << 12 << play << 16 << "Paused" << true << false;
    QTest::newRow("play while paused") << 16 << play << 1 << "Play (X1)" << false << true;
    QTest::newRow("play while stepping forward") << 4 << play << 1 << "Play (X1)" << false << true;
    QTest::newRow("play while stepping back") << 5 << play << 1 << "Play (X1)" << false << true;
    QTest::newRow("FF from play: X1") << 1 << ff << 3 << "FF X1" << false << true;
    QTest::newRow("FF X1 -> X2") << 3 << ff << 11 << "FF X2" << false << true;
    QTest::newRow("FF X2 -> X4") << 11 << ff << 12 << "FF X4" << false << true;
    QTest::newRow("FF X4 -> X8") << 12 << ff << 13 << "FF X8" << false << true;
    QTest::newRow("FF X8 -> X16") << 13 << ff << 15 << "FF X16" << false << true;
    QTest::newRow("FF X16 wraps to X1") << 15 << ff << 3 << "FF X1" << false << true;
    QTest::newRow("FF from REW X4 starts at X1") << 9 << ff << 3 << "FF X1" << false << true;
    QTest::newRow("FF while paused does nothing") << 16 << ff << -1 << "Paused" << true << false;
    QTest::newRow("FF while stopped does nothing") << 0 << ff << -1 << "Stopped" << false << false;
    QTest::newRow("REW from play: X1") << 1 << rew << 2 << "REW X1" << false << true;
    QTest::newRow("REW X1 -> X2") << 2 << rew << 8 << "REW X2" << false << true;
    QTest::newRow("REW X2 -> X4") << 8 << rew << 9 << "REW X4" << false << true;
    QTest::newRow("REW X4 -> X8") << 9 << rew << 10 << "REW X8" << false << true;
    QTest::newRow("REW X8 -> X16") << 10 << rew << 14 << "REW X16" << false << true;
    QTest::newRow("REW X16 wraps to X1") << 14 << rew << 2 << "REW X1" << false << true;
    QTest::newRow("REW from FF X8 starts at X1") << 13 << rew << 2 << "REW X1" << false << true;
    QTest::newRow("REW while paused does nothing") << 16 << rew << -1 << "Paused" << true << false;
    QTest::newRow("step forward while paused") << 16 << fwd << 4 << "Paused" << true << false;
    QTest::newRow("step back while paused") << 16 << back << 5 << "Paused" << true << false;
    QTest::newRow("step back after a step forward") << 4 << back << 5 << "Paused" << true << false;
    QTest::newRow("no step while playing") << 1 << fwd << -1 << "Play (X1)" << false << true;
    QTest::newRow("no step during REW X2") << 8 << back << -1 << "REW X2" << false << true;
  }
  void pressesFollowThePlayStates() { checkPress(false); }

  // Every key does what its button does.
  void keysFollowThePlayStates_data() { pressesFollowThePlayStates_data(); }
  void keysFollowThePlayStates() { checkPress(true); }

  // A key does nothing while its button is disabled; a text field with the
  // focus keeps Space and the arrows; Ctrl+G goes to the hour field.
  void keysOnlyWhereTheirButtonsWork() {
    connectUp();
    fake_->journal->clear();
    button("m_connectButton")->setFocus();
    for (const char* key : {"Space", "Right", "Left", "Shift+Right", "Shift+Left", "Ctrl+G"})
      QTest::keySequence(dlg_.get(), QKeySequence(QString::fromLatin1(key)));
    QVERIFY(transfers().empty());
    QVERIFY(button("m_connectButton")->hasFocus());

    goOnAPickedDay();
    QTest::keySequence(dlg_.get(), QKeySequence(Qt::CTRL | Qt::Key_G));
    QLineEdit* hour = child<QLineEdit>("m_textField_Hour");
    QVERIFY(hour->hasFocus());
    fake_->journal->clear();
    QTest::keyClick(hour, Qt::Key_Space);
    QTest::keyClick(hour, Qt::Key_Left);
    QVERIFY(transfers().empty());
    QCOMPARE(hour->text(), QStringLiteral(" "));  // Ctrl+G selected the "0", Space replaced it

    // Go from the time fields (Return) leaves them, so the next Space pauses.
    hour->setText(QStringLiteral("10"));
    QTest::keyClick(hour, Qt::Key_Return);
    QCOMPARE(transfers().size(), size_t{1});
    QVERIFY(!hour->hasFocus());
    QTest::keySequence(dlg_.get(), QKeySequence(Qt::Key_Space));
    QCOMPARE(transfers().back(), std::string("transfer 16 0 ffff"));
  }

  // Go plays the picked day from the typed time, an hour earlier inside the
  // day's daylight-saving window; the play button is enabled at rest.
  void goPlaysThePickedDayAtTheTypedTime() {
    connectUp();
    pickDay(2010, 3, 14);
    const std::int64_t day = utc(2010, 3, 14);
    dlg_->calendar()->onTimeLine(day + 2 * 3600, day + 86400);  // the window opens at 02:00
    QVERIFY(button("m_goBackButton")->isEnabled());
    fake_->journal->clear();

    struct Case {
      const char *h, *m, *s;
      std::int64_t sent;
    } cases[] = {
        {"1", "30", "5", day + 5405},                 // before the window
        {"13", "0", "0", day + 13 * 3600 - 3600},     // inside it
        {"2", "30", "0", day + 9000},                 // the hour the clock skips: as typed
        {"3", "0", "1", day + 2 * 3600 + 1},          // the first second shown in the window
        {"25", "0", "0", day + 25 * 3600},            // no range checks: the next day's 01:00
        {"x", "", "-60", day - 60},                   // not a number reads as 0
    };
    for (const Case& c : cases) {
      child<QLineEdit>("m_textField_Hour")->setText(QString::fromLatin1(c.h));
      child<QLineEdit>("m_textField_Minute")->setText(QString::fromLatin1(c.m));
      child<QLineEdit>("m_textField_Second")->setText(QString::fromLatin1(c.s));
      fake_->journal->clear();
      button("m_goBackButton")->click();
      QCOMPARE(transfers(), std::vector<std::string>{"transfer 1 " + std::to_string(c.sent) + " ffff"});
      QCOMPARE(playText(), QStringLiteral("Play (X1)"));
      QVERIFY(button("m_playButton")->isEnabled());
      QVERIFY(playImage() != QStringLiteral("play"));  // at rest
    }

    // Without a picked day there is nothing to play.
    dlg_->calendar()->changeDay(nullptr);
    fake_->journal->clear();
    dlg_->goBackButtonPressed();
    QVERIFY(transfers().empty());
  }

  // A time the commands' 32-bit seconds cannot carry is refused with an
  // alert naming the time fields; the last second they carry goes out.
  void goOnlyToTimesTheCommandsCarry() {
    connectUp();
    pickDay(2038, 1, 19);
    dlg_->calendar()->onTimeLine(0, 0);
    fake_->journal->clear();
    QVERIFY(!dlg_->goToTime(dlg_->calendar()->getSelectedDate(), 4 * 3600));
    QVERIFY(transfers().empty());
    QCOMPARE(alerts_.size(), 1);
    QVERIFY2(alerts_[0].startsWith(QStringLiteral("Go - Time | The hour, minute and second fields give 2038-01-19 "
                                                  "04:00:00")),
             qPrintable(alerts_[0]));
    QCOMPARE(playText(), QStringLiteral("Paused"));
    QVERIFY(dlg_->goToTime(dlg_->calendar()->getSelectedDate(), 3 * 3600 + 14 * 60 + 7));
    QCOMPARE(transfers(), std::vector<std::string>{"transfer 1 2147483647 ffff"});
  }

  // Go is enabled for a picked day that holds recordings once its time line
  // (its daylight-saving window) is in: not for a day without recordings,
  // not while the answer is due, not once the selection has gone.
  void goFollowsThePickedDay_data() {
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<bool>("pagedAway");  // another month shown before the answer
    QTest::addColumn<bool>("enabled");
    QTest::newRow("recorded day, time line in") << true << true << false << true;
    QTest::newRow("day without recordings, time line in") << false << true << false << false;
    QTest::newRow("recorded day, time line due") << true << false << false << false;
    QTest::newRow("selection gone, time line in") << true << true << true << false;
  }
  void goFollowsThePickedDay() {
    QFETCH(bool, recorded);
    QFETCH(bool, answered);
    QFETCH(bool, pagedAway);
    QFETCH(bool, enabled);
    connectUp();
    CalendaCtrl* cal = dlg_->calendar();
    cal->setMonth(2010, 3);
    cal->onLogDate(recorded ? 1 << 4 : 1 << 5);
    clickDay(5);
    QCOMPARE(cal->getSelectedDay(), 5);
    if (pagedAway) cal->setMonth(2010, 4);
    if (answered) cal->onTimeLine(0, 0);
    QCOMPARE(button("m_goBackButton")->isEnabled(), enabled);
    QCOMPARE(child<QLineEdit>("m_textField_Hour")->isEnabled(), enabled);
  }

  // The receive loop's first pause may be posted before Go and arrive after
  // it: what it shows is the state when it arrives, so playback that Go
  // started is not shown as paused.
  void firstPauseArrivingAfterGoShowsThePlay() {
    connectUp();
    pickDay(2010, 3, 5);
    dlg_->calendar()->onTimeLine(0, 0);
    FakePlaybackSession* s = &session();
    s->reportFromThread([s](PlaybackPanelPort& p) {
      s->speed = 16;  // the receive loop pauses every channel, then reports
      p.onPlayState(16);
    });
    button("m_goBackButton")->click();
    QCOMPARE(playText(), QStringLiteral("Play (X1)"));
    QCoreApplication::sendPostedEvents(dlg_.get(), QEvent::MetaCall);  // the report arrives
    QCOMPARE(dlg_->currPlaySpeed(), 1);
    QCOMPARE(playText(), QStringLiteral("Play (X1)"));
    QVERIFY(button("m_ffButton")->isEnabled());
    QVERIFY(!button("m_fowardFrameButton")->isEnabled());
  }

  // A layout change pauses, moves the channel mask to the new page and
  // resumes in the old state; during a frame step it steps once more.
  void layoutChangeDuringPlayback() {
    connectUp();
    dlg_->searchTransfer(12, 0);  // FF X4
    fake_->journal->clear();
    button("m_split_4")->click();
    QCOMPARE(transfers(), (std::vector<std::string>{"transfer 16 0 0", "transfer 12 0 f"}));
    QCOMPARE(playText(), QStringLiteral("FF X4"));
    fake_->journal->clear();
    button("m_split_4")->click();  // page 1: channels 4-7
    QCOMPARE(transfers(), (std::vector<std::string>{"transfer 16 0 0", "transfer 12 0 f0"}));
    fake_->journal->clear();
    button("m_split_9")->click();
    button("m_split_9")->click();  // page 1: channels 9-15, 0 and 1
    QCOMPARE(transfers().back(), std::string("transfer 12 0 fe03"));
    QCOMPARE(dlg_->displayChannelMask().mask(), 0xfe03);

    dlg_->searchTransfer(4, 0);
    fake_->journal->clear();
    button("m_split_16")->click();
    QCOMPARE(transfers(), (std::vector<std::string>{"transfer 16 0 0", "transfer 4 0 ffff"}));
  }

  // Before a connection a layout change only moves the mask.
  void layoutChangeWhileIdleSendsNothing() {
    button("m_split_1")->click();
    QVERIFY(transfers().empty());
    QCOMPARE(dlg_->displayChannelMask().mask(), 0x1);
  }

  // The shown time: the latest channel forward, the earliest backward, the
  // first non-zero otherwise; none while every channel is at 0.
  void timerShowsThePlaybackTime_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("shown");
    QTest::newRow("play: latest") << 1 << "2010-03-05 10:00:09";
    QTest::newRow("FF X2: latest") << 11 << "2010-03-05 10:00:09";
    QTest::newRow("REW X1: earliest") << 2 << "2010-03-05 10:00:01";
    QTest::newRow("paused: first non-zero") << 16 << "2010-03-05 10:00:05";
  }
  void timerShowsThePlaybackTime() {
    QFETCH(int, code);
    QFETCH(QString, shown);
    connectUp();
    pickDay(2010, 3, 5);
    dlg_->searchTransfer(code, 0);
    const std::int64_t ten = utc(2010, 3, 5, 10);
    session().times[2] = static_cast<std::int32_t>(ten + 5);
    session().times[7] = static_cast<std::int32_t>(ten + 9);
    session().times[9] = static_cast<std::int32_t>(ten + 1);
    dlg_->timerProc();
    QCOMPARE(status(), shown);
  }

  // The calendar follows the time played: another day of the shown month is
  // selected; another month is shown (its first day forward, its last day
  // backward), which asks for its recorded days and so pauses.
  void calendarFollowsThePlayback() {
    connectUp();
    pickDay(2010, 3, 5);
    dlg_->searchTransfer(1, 0);
    session().times[0] = static_cast<std::int32_t>(utc(2010, 3, 7, 23, 59, 59));
    dlg_->timerProc();
    QCOMPARE(dlg_->calendar()->getSelectedDay(), 7);
    QCOMPARE(status(), QStringLiteral("2010-03-07 23:59:59"));

    fake_->journal->clear();
    session().times[0] = static_cast<std::int32_t>(utc(2010, 4, 1, 0, 0, 1));
    dlg_->timerProc();
    QCOMPARE(dlg_->calendar()->getSelectedMonth(), 4);
    QCOMPARE(dlg_->calendar()->getSelectedDay(), 1);
    QCOMPARE(transfers(), std::vector<std::string>{"transfer 16 0 ffff"});
    QCOMPARE(playText(), QStringLiteral("Paused"));

    dlg_->searchTransfer(2, 0);  // REW X1 back into February
    session().times[0] = static_cast<std::int32_t>(utc(2010, 2, 27, 12));
    dlg_->timerProc();
    QCOMPARE(dlg_->calendar()->getSelectedMonth(), 2);
    QCOMPARE(dlg_->calendar()->getSelectedDay(), 28);
  }

  // The session's answers come from its threads and are applied on the main
  // thread: recorded days, the time line (which enables Go and shows the
  // day at 00:00:00) and the receive loop's first pause.
  void answersArePostedToTheMainThread() {
    connectUp();
    pickDay(2010, 3, 5);
    FakePlaybackSession* s = &session();
    s->reportFromThread([s](PlaybackPanelPort& p) {
      p.onLogDate(1u << 4);
      p.onTimeLine(11, 22);
      s->speed = 16;
      p.onPlayState(16);
    });
    QCOMPARE(dlg_->calendar()->getDlsBegin(), 0);  // not yet: posted
    QTRY_COMPARE(dlg_->calendar()->getDlsBegin(), std::int64_t{11});
    QVERIFY(dlg_->calendar()->FindItemByDay(5)->Highlight());
    QVERIFY(!dlg_->calendar()->FindItemByDay(4)->Highlight());
    QVERIFY(button("m_goBackButton")->isEnabled());
    QCOMPARE(playText(), QStringLiteral("Paused"));
    dlg_->timerProc();
    QCOMPARE(status(), QStringLiteral("2010-03-05 00:00:00"));
  }

  // The calendar's requests reach the session once its timer has let them through.
  void calendarRequestsReachTheSession() {
    connectUp();
    const std::int64_t month = dlg_->calendar()->selectedMonth();
    QTRY_VERIFY_WITH_TIMEOUT(fake_->journal->contains("logDate " + std::to_string(month)), 3000);
  }

  // Not connected: everything disabled, "Stopped". Connected: the calendar
  // (whose month request leaves Go to the day picked). Disconnect: all
  // disabled again, the play button showing "play" as in a fresh window.
  void controlsThroughConnectAndDisconnect() {
    const char* playback[] = {"m_goBackButton", "m_playButton", "m_rewButton", "m_ffButton",
                              "m_reverseFrameButton", "m_fowardFrameButton"};
    for (const char* b : playback) QVERIFY2(!button(b)->isEnabled(), b);
    QVERIFY(!dlg_->calendar()->isEnabled());
    QCOMPARE(playText(), QStringLiteral("Stopped"));

    connectUp();
    QVERIFY(dlg_->calendar()->isEnabled());
    QVERIFY(!button("m_goBackButton")->isEnabled());
    QVERIFY(!button("m_playButton")->isEnabled());
    dlg_->calendar()->onTimeLine(0, 0);  // no day picked: still nothing to play
    QVERIFY(!button("m_goBackButton")->isEnabled());

    goOnAPickedDay();
    QCOMPARE(playImage(), QStringLiteral("pause"));  // playing
    button("m_connectButton")->click();  // Disconnect
    QCOMPARE(journal().back(), std::string("stop"));
    for (const char* b : playback) QVERIFY2(!button(b)->isEnabled(), b);
    QVERIFY(!dlg_->calendar()->isEnabled());
    QVERIFY(!child<QLineEdit>("m_textField_Second")->isEnabled());
    QCOMPARE(playText(), QStringLiteral("Stopped"));
    QCOMPARE(playImage(), QStringLiteral("play"));  // as in a fresh window
  }
};

QTEST_MAIN(SearchDialogTest)
#include "search_dialog_test.moc"
