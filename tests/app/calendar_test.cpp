// The recording calendar: its date arithmetic, the cells a month fills, the
// cell a click lands on, paging, the day mask, and the half-second debounce
// of its requests.
#include <QDate>
#include <QProgressBar>
#include <QtTest>
#include <string>
#include <vector>

#include "app/calenda_ctrl.h"
#include "app/calendar_dates.h"

using namespace vyx;

namespace {

// Records what the calendar asks of its panel.
struct FakeParent : CalendarParent {
  std::vector<std::string> calls;
  void logDate(std::int64_t m) override { calls.push_back("logDate " + std::to_string(m)); }
  void logTimeLine(std::int64_t d) override { calls.push_back("logTimeLine " + std::to_string(d)); }
  void resetSearchControls(bool f) override { calls.push_back(f ? "reset YES" : "reset NO"); }
  void setGoBackEnabled(bool f) override { calls.push_back(f ? "go YES" : "go NO"); }
  int count(const std::string& prefix) const {
    int n = 0;
    for (const auto& c : calls) n += c.rfind(prefix, 0) == 0;
    return n;
  }
};

std::int64_t utc(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
  return QDateTime(QDate(y, m, d), QTime(hh, mm, ss), Qt::UTC).toSecsSinceEpoch();
}

}  // namespace

class CalendarTest : public QObject {
  Q_OBJECT

  std::unique_ptr<CalendaCtrl> cal_;
  FakeParent parent_;
  std::int64_t now_ = 1000;

  // Presses and releases at the centre of a rectangle given in the
  // calendar's own coordinates (origin bottom left).
  void clickAt(const QRectF& r) {
    const QPoint p(static_cast<int>(r.center().x()), static_cast<int>(cal_->height() - r.center().y()));
    QTest::mouseClick(cal_.get(), Qt::LeftButton, {}, p);
  }
  void clickCell(int index) { clickAt(cal_->item(index).ItemRect()); }

 private slots:
  void init() {
    cal_ = std::make_unique<CalendaCtrl>();
    cal_->resize(230, 210);
    cal_->show();  // the cells are laid out when the control gets its size
    if (!QTest::qWaitForWindowExposed(cal_.get())) qFatal("calendar not shown");
    cal_->setClock([this] { return now_; });
    parent_ = FakeParent{};
    now_ = 1000;
  }
  void cleanup() { cal_.reset(); }

  void daysInMonth_data() {
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("days");
    QTest::newRow("February 2000 (divisible by 400)") << 2000 << 2 << 29;
    QTest::newRow("February 1900 (divisible by 100)") << 1900 << 2 << 28;
    QTest::newRow("February 2004") << 2004 << 2 << 29;
    QTest::newRow("February 2010") << 2010 << 2 << 28;
    QTest::newRow("April") << 2010 << 4 << 30;
    QTest::newRow("November") << 2010 << 11 << 30;
    QTest::newRow("December") << 2009 << 12 << 31;
    QTest::newRow("month 13") << 2010 << 13 << 31;
  }
  void daysInMonth() {
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, days);
    QCOMPARE(CalendaCtrl::getDayCountOfMonth(year, month), days);
  }

  // The weekday formula agrees with the calendar on every day of two centuries.
  void weekdayFormulaMatchesTheCalendar() {
    for (QDate d(1900, 1, 1); d <= QDate(2100, 12, 31); d = d.addDays(1))
      QVERIFY2(CalendaCtrl::getDaybyDate(d.year(), d.month(), d.day()) == d.dayOfWeek() % 7,
               qPrintable(d.toString(Qt::ISODate)));
  }

  // A month fills the week rows from the top: the 1st in the top week row
  // (cells 35-41) in its weekday's column, the last day where the weeks end.
  void monthFillsTheCells_data() {
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("firstCell");
    QTest::addColumn<int>("lastCell");
    QTest::addColumn<int>("days");
    QTest::newRow("February 2000: Tuesday the 1st") << 2000 << 2 << 37 << 9 << 29;
    QTest::newRow("January 2000: 31 days from a Saturday") << 2000 << 1 << 41 << 1 << 31;
    QTest::newRow("December 2009") << 2009 << 12 << 37 << 11 << 31;
    // The commands' 32-bit times end on 2038-01-19 03:14:07: the later days
    // stay empty cells.
    QTest::newRow("January 2038: up to the 19th") << 2038 << 1 << 40 << 16 << 19;
    QTest::newRow("February 1970: the first month") << 1970 << 2 << 35 << 20 << 28;
  }
  void monthFillsTheCells() {
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, firstCell);
    QFETCH(int, lastCell);
    QFETCH(int, days);
    cal_->setMonth(year, month);
    QCOMPARE(cal_->selectedMonth(), utc(year, month, 1));
    QCOMPARE(cal_->getSelectedYear(), year);
    QCOMPARE(cal_->getSelectedMonth(), month);
    QCOMPARE(cal_->getSelectedDay(), 0);
    QCOMPARE(cal_->item(firstCell).DayOfMonth(), 1);
    QCOMPARE(cal_->item(firstCell).Text(), QStringLiteral("1"));
    QCOMPARE(cal_->item(lastCell).DayOfMonth(), days);
    int filled = 0;
    for (int i = 0; i < 42; ++i) filled += cal_->item(i).DayOfMonth() > 0;
    QCOMPARE(filled, days);
    QString header;
    for (int i = 42; i < 49; ++i) {
      QVERIFY(cal_->item(i).IsDayItem());
      QCOMPARE(cal_->item(i).IsSunday(), i == 42);
      header += cal_->item(i).Text();
    }
    QCOMPARE(header, QStringLiteral("SMTWTFS"));
  }

  // Components are read in UTC, and the year is the calendar year also in the
  // last days of December that belong to the next year's first week.
  void dateComponents_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::newRow("2012-12-30 (week 1 of 2013)") << qint64(utc(2012, 12, 30, 12)) << 2012 << 12 << 30;
    QTest::newRow("2014-12-31 23:59:59") << qint64(utc(2014, 12, 31, 23, 59, 59)) << 2014 << 12 << 31;
    QTest::newRow("2010-01-01 00:00:00") << qint64(utc(2010, 1, 1)) << 2010 << 1 << 1;
  }
  void dateComponents() {
    QFETCH(qint64, seconds);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QCOMPARE(calendar::extractYear(seconds), year);
    QCOMPARE(calendar::extractMonth(seconds), month);
    QCOMPARE(calendar::extractDay(seconds), day);
  }

  void opensOnTheCurrentMonth() {
    const QDate today = QDateTime::currentDateTimeUtc().date();
    CalendaCtrl fresh;
    QCOMPARE(fresh.getSelectedYear(), today.year());
    QCOMPARE(fresh.getSelectedMonth(), today.month());
  }

  // The calendar shows only the months whose days the DVR can be asked
  // about: it stops paging at February 1970 and January 2038, and months
  // outside are not shown.
  void pagesOnlyWhereTheCommandsCarryTheTimes() {
    cal_->setPanel(&parent_);
    cal_->setMonth(2038, 1);
    clickAt(cal_->getForwardButtonRect());
    QCOMPARE(cal_->selectedMonth(), utc(2038, 1, 1));
    cal_->setMonth(2038, 2);
    cal_->setMonth(1970, 1);
    cal_->setMonth(1900, 2);
    QCOMPARE(cal_->selectedMonth(), utc(2038, 1, 1));
    QVERIFY(!cal_->FindItemByDay(20));

    cal_->setMonth(1970, 2);
    clickAt(cal_->getBackButtonRect());
    QCOMPARE(cal_->selectedMonth(), utc(1970, 2, 1));
    parent_.calls.clear();
    now_ = 5000;
    cal_->requestTimerProc();
    QCOMPARE(parent_.calls, std::vector<std::string>{"logDate " + std::to_string(utc(1970, 2, 1))});
  }

  // Where a click lands, in February 2000 (the 1st is cell 37).
  void clickSelectsTheCellUnderIt() {
    cal_->setPanel(&parent_);
    cal_->setMonth(2000, 2);
    parent_.calls.clear();
    clickCell(37);
    QCOMPARE(cal_->getSelectedDay(), 1);
    QVERIFY(cal_->item(37).Selected());
    QCOMPARE(cal_->getSelectedDate(), utc(2000, 2, 1));
    // Picked (a day without recordings), then its time line is asked for.
    QCOMPARE(parent_.calls, (std::vector<std::string>{"reset YES", "go NO", "reset NO"}));

    clickCell(23);  // row 3 from the bottom, column 2: the 15th
    QCOMPARE(cal_->getSelectedDay(), 15);
    QVERIFY(!cal_->item(37).Selected());
    QCOMPARE(cal_->getSelectedDate(), utc(2000, 2, 15));
  }

  // The empty cell before the 1st, a header letter and the right edge of the
  // grid select nothing and ask for no time line.
  void clicksBesideTheDays() {
    cal_->setPanel(&parent_);
    cal_->setMonth(2000, 2);
    now_ = 2000;
    cal_->requestTimerProc();  // the month's own request goes out
    parent_.calls.clear();

    clickCell(36);  // Monday before Tuesday the 1st
    QCOMPARE(cal_->getSelectedDay(), 0);
    QCOMPARE(parent_.calls.front(), std::string("go NO"));
    clickCell(44);  // "T" of the header
    QCOMPARE(cal_->getSelectedDay(), 0);
    const QRectF items = cal_->getItemRect();
    const QPoint rightEdge(static_cast<int>(items.right()), static_cast<int>(cal_->height() - items.center().y()));
    const auto before = parent_.calls.size();
    QTest::mouseClick(cal_.get(), Qt::LeftButton, {}, rightEdge);
    QCOMPARE(parent_.calls.size(), before);
    QCOMPARE(cal_->getSelectedDay(), 0);

    now_ = 3000;
    cal_->requestTimerProc();
    QCOMPARE(parent_.count("logTimeLine"), 0);
  }

  // Three day clicks within one second: one time-line request, for the last
  // day, once its second has passed.
  void requestsAreDebounced() {
    QProgressBar pi;
    cal_->setLogDatePI(&pi);
    cal_->setPanel(&parent_);
    cal_->setMonth(2010, 3);  // March 2010: the 1st is a Monday, cell 36
    now_ = 1001;
    cal_->requestTimerProc();
    QCOMPARE(parent_.count("logDate"), 1);
    QCOMPARE(parent_.calls.back(), "logDate " + std::to_string(utc(2010, 3, 1)));
    parent_.calls.clear();

    now_ = 1500;
    clickCell(37);  // the 2nd
    clickCell(38);  // the 3rd
    clickCell(39);  // the 4th
    cal_->requestTimerProc();
    QCOMPARE(parent_.count("logTimeLine"), 0);
    QCOMPARE(pi.maximum(), 0);  // spinning while the request waits
    now_ = 1501;
    cal_->requestTimerProc();
    cal_->requestTimerProc();
    QCOMPARE(parent_.count("logTimeLine"), 1);
    QCOMPARE(parent_.calls.back(), "logTimeLine " + std::to_string(utc(2010, 3, 4)));

    cal_->onTimeLine(7, 9);
    QCOMPARE(pi.maximum(), 1);
    QCOMPARE(cal_->getDlsBegin(), 7);
    QCOMPARE(cal_->getDlsEnd(), 9);
    QCOMPARE(parent_.calls.back(), std::string("reset YES"));
  }

  // A request pending when the calendar is disabled is dropped, not sent later.
  void disabledCalendarDropsItsRequests() {
    cal_->setPanel(&parent_);
    cal_->setMonth(2010, 3);
    cal_->setEnabled(false);
    now_ = 5000;
    cal_->requestTimerProc();
    cal_->setEnabled(true);
    cal_->requestTimerProc();
    QCOMPARE(parent_.count("logDate"), 0);
  }

  // Back from January 2010 shows December 2009; forward and back again
  // selects the day clicked before.
  void paging() {
    cal_->setPanel(&parent_);
    cal_->setMonth(2010, 1);
    clickAt(cal_->getBackButtonRect());
    QCOMPARE(cal_->getSelectedYear(), 2009);
    QCOMPARE(cal_->getSelectedMonth(), 12);
    clickAt(cal_->getForwardButtonRect());
    QCOMPARE(cal_->getSelectedYear(), 2010);
    QCOMPARE(cal_->getSelectedMonth(), 1);

    clickCell(cal_->FindItemByDay(20) - &cal_->item(0));
    QCOMPARE(cal_->getSelectedDay(), 20);
    clickAt(cal_->getForwardButtonRect());
    QCOMPARE(cal_->getSelectedMonth(), 2);
    QCOMPARE(cal_->getSelectedDay(), 0);
    clickAt(cal_->getBackButtonRect());
    QCOMPARE(cal_->getSelectedMonth(), 1);
    QCOMPARE(cal_->getSelectedDay(), 20);
    QVERIFY(cal_->FindItemByDay(20)->Selected());

    cal_->setEnabled(false);
    clickAt(cal_->getBackButtonRect());
    QCOMPARE(cal_->getSelectedMonth(), 1);
  }

  // Back on the month of the last click, its day is selected again and its
  // time line asked for afresh (the daylight-saving window of a day looked
  // at meanwhile must not stay); Go waits for that answer.
  void pagingBackAsksForTheDaysTimeLineAgain() {
    cal_->setPanel(&parent_);
    cal_->setMonth(2010, 3);
    cal_->onLogDate(1 << 13);  // the 14th holds recordings
    clickCell(cal_->FindItemByDay(14) - &cal_->item(0));
    cal_->onTimeLine(11, 22);
    QVERIFY(cal_->selectedDayPlayable());

    clickAt(cal_->getForwardButtonRect());
    cal_->onLogDate(1);
    clickAt(cal_->getBackButtonRect());
    QCOMPARE(cal_->getSelectedDay(), 14);
    parent_.calls.clear();
    now_ = 2000;
    cal_->requestTimerProc();
    QCOMPARE(parent_.calls, (std::vector<std::string>{"logDate " + std::to_string(utc(2010, 3, 1)),
                                                      "logTimeLine " + std::to_string(utc(2010, 3, 14))}));
    cal_->onLogDate(1 << 13);  // the month's answer comes first: Go still waits
    QVERIFY(!cal_->selectedDayPlayable());
    QCOMPARE(parent_.calls.back(), std::string("go NO"));
    cal_->onTimeLine(33, 44);
    QVERIFY(cal_->selectedDayPlayable());
    QCOMPARE(cal_->getDlsBegin(), 33);
  }

  // A click beside the days remembers no day: paging away and back selects
  // no cell, the empty ones included.
  void pagingBackAfterAnEmptyCellSelectsNothing() {
    cal_->setPanel(&parent_);
    cal_->setMonth(2000, 2);
    clickCell(36);  // the empty cell before Tuesday the 1st
    clickAt(cal_->getForwardButtonRect());
    clickAt(cal_->getBackButtonRect());
    QCOMPARE(cal_->getSelectedMonth(), 2);
    QCOMPARE(cal_->getSelectedDate(), 0);
    for (int i = 0; i < CalendaCtrl::kCells; ++i) QVERIFY2(!cal_->item(i).Selected(), qPrintable(QString::number(i)));
    QVERIFY(!cal_->FindItemByDay(0));
  }

  // Bit b marks day b + 1; bit 31 and days the month lacks are ignored. A
  // selected day's highlight decides the Go button.
  void dayMaskHighlightsRecordedDays() {
    cal_->setPanel(&parent_);
    cal_->setMonth(2000, 2);
    cal_->onLogDate(static_cast<std::int32_t>(0x80000001u | (1u << 29)));  // days 1, 30 and bit 31
    for (int d = 1; d <= 29; ++d) QCOMPARE(cal_->FindItemByDay(d)->Highlight(), d == 1);

    clickCell(37);  // the 1st
    cal_->onTimeLine(0, 0);
    parent_.calls.clear();
    cal_->onLogDate(1);
    QCOMPARE(parent_.calls, (std::vector<std::string>{"go YES"}));
    cal_->onLogDate(2);
    QCOMPARE(parent_.calls.back(), std::string("go NO"));
  }
};

QTEST_MAIN(CalendarTest)
#include "calendar_test.moc"
