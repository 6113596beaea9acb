// CalendaCtrl: the recording calendar of a playback panel. A month of 49
// cells (a header row of weekday letters over six week rows), days holding
// recordings highlighted, one selected day, and back/forward buttons that page
// through the months. It asks its panel (CalendarParent) for the recorded
// days of the shown month and for the time line of the selected day; both
// requests are debounced by a half-second timer, so fast paging or clicking
// sends only the last wish, once, 0.5 to 1.5 seconds after it was made.
//
// Geometry is kept as the control draws it: origin at the bottom left, y
// growing upwards; the Qt events and the painter (CalendaPainter) are
// converted at the edge.
//
// It shows only the months whose days the DVR can be asked about
// (wire_time::kFirstMonth to kLastMonth), and in the last one only the days
// that start before the end of the commands' 32-bit times. Go is for a
// selected day that holds recordings and whose time line (its
// daylight-saving window) has arrived: selectedDayPlayable().
//
// Threads: main thread only. The DVR's answers come from the playback
// session's threads; the panel posts them to the main thread before calling
// onLogDate() and onTimeLine().
#pragma once
#include <QFrame>
#include <QRectF>
#include <array>
#include <cstdint>
#include <functional>

#include "app/calenda_item.h"

class QProgressBar;
class QTimer;

namespace vyx {

// What the calendar asks of its playback panel (the panel is its Parent).
class CalendarParent {
 public:
  // The recorded-days request for the month starting at `monthStart`.
  virtual void logDate(std::int64_t monthStart) = 0;
  // The time-line request for the day starting at `dayStart`.
  virtual void logTimeLine(std::int64_t dayStart) = 0;
  // false when a request is made; true when a day was picked and when a
  // time line arrived.
  virtual void resetSearchControls(bool flag) = 0;
  // Enables the panel's Go button and time fields.
  virtual void setGoBackEnabled(bool flag) = 0;

 protected:
  ~CalendarParent() = default;
};

class CalendaCtrl : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kCells = 49;
  static constexpr int kRequestIntervalMs = 500;

  // Builds the cells, shows the current month (UTC) and starts the request timer.
  explicit CalendaCtrl(QWidget* parent = nullptr);
  ~CalendaCtrl() override;

  // The panel (not QWidget::setParent: the widget parent is the layout's).
  void setPanel(CalendarParent* panel) { parent_ = panel; }
  CalendarParent* panel() const { return parent_; }
  // The progress indicator that spins while a request waits (not owned).
  void setLogDatePI(QProgressBar* indicator);
  // The whole seconds since 1970 that the request timer compares; tests set
  // a clock of their own.
  void setClock(std::function<std::int64_t()> now) { now_ = std::move(now); }

  // Asks for the recorded days of the shown month (nothing without a panel
  // or while disabled).
  void requestLogDate();
  // The DVR's answers, on the main thread: the day mask of the shown month
  // (bit b = day b + 1), and the daylight-saving window of the selected day.
  void onLogDate(std::int32_t dayMask);
  void onTimeLine(std::int64_t dlsBegin, std::int64_t dlsEnd);

  // 0 without a selected day, else the selected day's 00:00 (UTC seconds).
  std::int64_t getSelectedDate() const;
  // A day is selected, it holds recordings, and its time line has arrived
  // since it was asked for: Go may play it.
  bool selectedDayPlayable() const;
  std::int64_t getDlsBegin() const { return m_dlsBegin; }
  std::int64_t getDlsEnd() const { return m_dlsEnd; }
  int getSelectedYear() const;
  int getSelectedMonth() const;
  int getSelectedDay() const { return m_selectedDay < 0 ? 0 : m_selectedDay; }
  std::int64_t selectedMonth() const { return m_selectedMonth; }

  // Shows a month (no day selected) and asks for its recorded days;
  // setMonth() also redraws. Months outside 1 to 12 or outside the months the
  // DVR can be asked about are ignored.
  void changeYearAndMonth(int year, int month);
  void setMonth(int year, int month);
  // Selects the cell (nullptr: no day).
  void changeDay(CalendaItem* item);
  // Picks a day of the shown month as a click on its cell does (the panel's
  // controls reset, its time line asked for); nothing for a day it lacks.
  void clickDay(int day);
  // The first cell, in grid order, of this day (1 to 31); nullptr when none.
  CalendaItem* FindItemByDay(int day);
  // Cell number r * 7 + j is row r from the bottom (6 = header), column j.
  const CalendaItem& item(int index) const { return m_items[static_cast<unsigned>(index)]; }
  const std::array<CalendaItem, kCells>& items() const { return m_items; }
  bool backButtonDown() const { return m_backButtonDown; }
  bool forwardButtonDown() const { return m_forwardButtonDown; }

  static int getDayCountOfMonth(int year, int month);
  static int getDaybyDate(int year, int month, int day);

  // Geometry, in the control's coordinates (origin bottom left).
  QRectF getContentRect() const;
  QRectF getItemRect() const;
  QRectF getMonthRect() const;
  QRectF getBackButtonRect() const;
  QRectF getForwardButtonRect() const;
  // x from the left edge to the right edge inclusive, y strictly inside.
  static bool isInRect(const QRectF& rect, const QPointF& point);
  // From the control's coordinates to Qt's (origin top left).
  QRectF toQt(const QRectF& r) const;

 public slots:
  // Every 0.5 s: sends a pending request once its second has passed.
  void requestTimerProc();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void layoutItems();
  void resetItems();
  void onClickItem(CalendaItem* item);
  void onClickBack();
  void onClickForward();
  void pageTo(int year, int month);
  void requestTimeLine();
  void sendWhenDue(std::int64_t& pending, std::int64_t& madeAt, void (CalendarParent::*send)(std::int64_t));
  void setDayMask(std::int32_t mask);
  void spin(bool on);
  // From Qt's coordinates to the control's.
  QPointF fromQt(const QPointF& p) const;

  std::int64_t m_selectedMonth = 0;  // 00:00 UTC of the 1st of the shown month
  int m_selectedDay = 0;
  std::int64_t m_reqLogDate = 0;  // pending recorded-days request (0: none)
  std::int64_t m_lastReqTime = 0;
  std::int64_t m_reqTimeLine = 0;  // pending time-line request (0: none)
  std::int64_t m_lastReqTimeLine = 0;
  bool m_backButtonDown = false;
  bool m_forwardButtonDown = false;
  QTimer* m_timer = nullptr;
  std::array<CalendaItem, kCells> m_items;
  CalendaItem* m_currSelectItem = nullptr;
  CalendaItem* m_prevSelectItem = nullptr;
  int m_lastSelectYear = 0, m_lastSelectMonth = 0, m_lastSelectDay = 0;
  CalendarParent* parent_ = nullptr;
  QProgressBar* m_logDatePI = nullptr;
  std::int64_t m_dlsBegin = 0, m_dlsEnd = 0;
  bool m_timeLineDue = false;  // the selected day's time line was asked for and has not arrived
  std::function<std::int64_t()> now_;
};

}  // namespace vyx
