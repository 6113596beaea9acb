#include "app/calenda_ctrl.h"

#include <QDateTime>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <cmath>

#include "app/calenda_painter.h"
#include "app/calendar_dates.h"
#include "playback/wire_time.h"
#include "common/log.h"

namespace vyx {

namespace {

constexpr char kWeekdayLetters[] = "SMTWTFS";
constexpr int kHeaderRow = 6;
constexpr int kDayCells = 42;  // six week rows

}  // namespace

CalendaCtrl::CalendaCtrl(QWidget* parent)
    : QFrame(parent), now_([] { return QDateTime::currentSecsSinceEpoch(); }) {
  for (int r = 0; r < 7; ++r) {
    for (int j = 0; j < 7; ++j) {
      CalendaItem& it = m_items[static_cast<unsigned>(r * 7 + j)];
      it.setIndex(QPointF(6 - r, j));
      it.setIsSunday(j == 0);
      it.setIsDayItem(r == kHeaderRow);
      // Until the first month is shown every cell holds its column's letter.
      it.setDayOfMonth(kWeekdayLetters[j]);
      if (r == kHeaderRow) it.setText(QString(QLatin1Char(kWeekdayLetters[j])));
    }
  }
  layoutItems();
  // Today's month, or the nearest one whose days the DVR can be asked about.
  const std::int64_t today = now_();
  const wire_time::Month shown =
      wire_time::clampMonth({calendar::extractYear(today), calendar::extractMonth(today)});
  setMonth(shown.year, shown.month);

  m_timer = new QTimer(this);
  m_timer->setInterval(kRequestIntervalMs);
  connect(m_timer, &QTimer::timeout, this, &CalendaCtrl::requestTimerProc);
  m_timer->start();
}

CalendaCtrl::~CalendaCtrl() = default;

void CalendaCtrl::setLogDatePI(QProgressBar* indicator) {
  m_logDatePI = indicator;
  spin(false);
}

// ---- Geometry ----------------------------------------------------------------

QRectF CalendaCtrl::getContentRect() const {
  // (10, 25) from the top left, 25 below the top edge and 45 above the bottom.
  const double w = width(), h = height();
  return QRectF(10, h - 25 - (h - 70), w - 20, h - 70);
}

QRectF CalendaCtrl::getItemRect() const {
  const QRectF c = getContentRect();
  return QRectF(c.x() + 5, c.y() + 5, c.width() - 10, c.height() - 35);
}

QRectF CalendaCtrl::getMonthRect() const {
  const QRectF c = getContentRect(), i = getItemRect();
  const double itemTop = i.y() + i.height(), contentTop = c.y() + c.height();
  return QRectF(i.x() + 15, itemTop + 5, i.width() - 30, contentTop - itemTop - 10);
}

QRectF CalendaCtrl::getBackButtonRect() const {
  const QRectF m = getMonthRect();
  return QRectF(m.x() + 3, m.y() + (m.height() - 15) / 2, 15, 15);
}

QRectF CalendaCtrl::getForwardButtonRect() const {
  const QRectF m = getMonthRect();
  return QRectF(m.x() + m.width() - 18, m.y() + (m.height() - 15) / 2, 15, 15);
}

bool CalendaCtrl::isInRect(const QRectF& rect, const QPointF& point) {
  return point.x() >= rect.x() && point.x() <= rect.x() + rect.width() && point.y() > rect.y() &&
         point.y() < rect.y() + rect.height();
}

void CalendaCtrl::layoutItems() {
  const QRectF i = getItemRect();
  const double cw = i.width() / 7, ch = i.height() / 7;
  for (int r = 0; r < 7; ++r)
    for (int j = 0; j < 7; ++j)
      m_items[static_cast<unsigned>(r * 7 + j)].setItemRect(QRectF(i.x() + j * cw, i.y() + r * ch, cw, ch));
}

QRectF CalendaCtrl::toQt(const QRectF& r) const {
  return QRectF(r.x(), height() - r.y() - r.height(), r.width(), r.height());
}

QPointF CalendaCtrl::fromQt(const QPointF& p) const {
  return QPointF(p.x(), height() - p.y());
}

// ---- Dates -----------------------------------------------------------------------

int CalendaCtrl::getDayCountOfMonth(int year, int month) {
  return calendar::daysInMonth(year, month);
}

int CalendaCtrl::getDaybyDate(int year, int month, int day) {
  return calendar::dayOfWeek(year, month, day);
}

std::int64_t CalendaCtrl::getSelectedDate() const {
  if (m_selectedDay == 0) return 0;
  return m_selectedMonth + static_cast<std::int64_t>(m_selectedDay - 1) * 86400;
}

int CalendaCtrl::getSelectedYear() const {
  return calendar::extractYear(m_selectedMonth);
}

int CalendaCtrl::getSelectedMonth() const {
  return calendar::extractMonth(m_selectedMonth);
}

void CalendaCtrl::resetItems() {
  for (int i = 0; i < kDayCells; ++i) {
    m_items[static_cast<unsigned>(i)].setDayOfMonth(0);
    m_items[static_cast<unsigned>(i)].setText(QString());
  }
  for (CalendaItem& it : m_items) {
    it.setHighlight(false);
    it.setSelected(false);
  }
  m_currSelectItem = m_prevSelectItem = nullptr;
}

void CalendaCtrl::changeYearAndMonth(int year, int month) {
  if (!wire_time::monthFits({year, month})) return;
  resetItems();
  m_selectedMonth = calendar::monthStart(year, month);
  m_selectedDay = 0;
  m_timeLineDue = false;
  const int first = calendar::dayOfWeek(year, month, 1);
  const int days = calendar::daysInMonth(year, month);
  VYX_LOG(App, "dayof1stDate = %d", first);
  for (int d = 1; d <= days; ++d) {
    // A day the commands' 32-bit times cannot carry (after 2038-01-19) stays
    // an empty cell: it cannot be chosen.
    if (!wire_time::fits(m_selectedMonth + static_cast<std::int64_t>(d - 1) * 86400)) break;
    CalendaItem& it = m_items[static_cast<unsigned>(calendar::dayCell(first, d))];
    it.setDayOfMonth(d);
    it.setText(QString::number(d));
  }
  requestLogDate();
}

void CalendaCtrl::setMonth(int year, int month) {
  changeYearAndMonth(year, month);
  update();
}

void CalendaCtrl::changeDay(CalendaItem* item) {
  if (item == m_currSelectItem) return;
  m_prevSelectItem = m_currSelectItem;
  m_currSelectItem = item;
  if (item) item->setSelected(true);
  if (m_prevSelectItem) m_prevSelectItem->setSelected(false);
  m_selectedDay = item ? item->DayOfMonth() : 0;
}

CalendaItem* CalendaCtrl::FindItemByDay(int day) {
  if (day < 1) return nullptr;  // empty cells hold day 0: never "found"
  for (CalendaItem& it : m_items)
    if (it.DayOfMonth() == day) return &it;
  return nullptr;
}

// ---- Clicks and paging ------------------------------------------------------------

void CalendaCtrl::mousePressEvent(QMouseEvent* event) {
  const QPointF p = fromQt(event->position());
  if (!isInRect(getContentRect(), p)) return;
  const QRectF items = getItemRect();
  if (isInRect(items, p)) {
    const int row = static_cast<int>((p.y() - items.y()) / (items.height() / 7));
    const int column = static_cast<int>((p.x() - items.x()) / (items.width() / 7));
    // A click exactly on the right edge gives column 7: outside the grid.
    if (row >= 0 && row < 7 && column >= 0 && column < 7) {
      CalendaItem& it = m_items[static_cast<unsigned>(row * 7 + column)];
      onClickItem(&it);
      VYX_LOG(App, "item.Text: %s", it.Text().toUtf8().constData());
      requestTimeLine();
    }
  } else if (isInRect(getBackButtonRect(), p)) {
    m_backButtonDown = true;
  } else if (isInRect(getForwardButtonRect(), p)) {
    m_forwardButtonDown = true;
  }
  update();
}

void CalendaCtrl::clickDay(int day) {
  CalendaItem* it = day > 0 ? FindItemByDay(day) : nullptr;
  if (!it) return;
  onClickItem(it);
  requestTimeLine();
  update();
}

void CalendaCtrl::mouseReleaseEvent(QMouseEvent*) {
  if (m_backButtonDown) {
    onClickBack();
    m_backButtonDown = false;
  } else if (m_forwardButtonDown) {
    onClickForward();
    m_forwardButtonDown = false;
  }
  update();
}

void CalendaCtrl::onClickItem(CalendaItem* item) {
  if (!item || item->IsDayItem() || item->DayOfMonth() <= 0) {
    if (parent_) parent_->setGoBackEnabled(false);
  } else {
    changeDay(item);
    if (parent_) {
      parent_->resetSearchControls(true);
      parent_->setGoBackEnabled(selectedDayPlayable());
    }
  }
  m_lastSelectYear = getSelectedYear();
  m_lastSelectMonth = getSelectedMonth();
  m_lastSelectDay = getSelectedDay();
}

void CalendaCtrl::onClickBack() {
  if (!isEnabled()) return;
  const int year = getSelectedYear(), month = getSelectedMonth();
  pageTo(month == 1 ? year - 1 : year, month == 1 ? 12 : month - 1);
}

void CalendaCtrl::onClickForward() {
  if (!isEnabled()) return;
  const int year = getSelectedYear(), month = getSelectedMonth();
  pageTo(month == 12 ? year + 1 : year, month == 12 ? 1 : month + 1);
}

// Shows the month (none beyond the months the DVR can be asked about). Back
// on the month of the last click, its day is selected again and its time line
// asked for afresh: the daylight-saving window Go and the shown times use must
// be that day's, not the one of a day looked at meanwhile.
void CalendaCtrl::pageTo(int year, int month) {
  if (!wire_time::monthFits({year, month})) return;
  setMonth(year, month);
  if (year != m_lastSelectYear || month != m_lastSelectMonth) return;
  if (CalendaItem* day = FindItemByDay(m_lastSelectDay)) {
    changeDay(day);
    requestTimeLine();
  }
}

// ---- Requests and answers ---------------------------------------------------------

void CalendaCtrl::requestLogDate() {
  if (!parent_ || !isEnabled()) return;
  parent_->resetSearchControls(false);
  VYX_LOG(App, ">>>>>> request Log Date : %lld", static_cast<long long>(m_selectedMonth));
  m_reqLogDate = m_selectedMonth;
  m_lastReqTime = now_();
}

void CalendaCtrl::requestTimeLine() {
  if (!parent_ || !isEnabled()) return;
  // Go waits for the answer (no answer is asked for without a selected day).
  m_timeLineDue = getSelectedDate() != 0;
  parent_->resetSearchControls(false);
  VYX_LOG(App, ">>>>>> request TimeLine : %lld", static_cast<long long>(getSelectedDate()));
  m_reqTimeLine = getSelectedDate();
  m_lastReqTimeLine = now_();
}

bool CalendaCtrl::selectedDayPlayable() const {
  return m_currSelectItem && m_currSelectItem->Highlight() && !m_timeLineDue;
}

void CalendaCtrl::requestTimerProc() {
  sendWhenDue(m_reqLogDate, m_lastReqTime, &CalendarParent::logDate);
  sendWhenDue(m_reqTimeLine, m_lastReqTimeLine, &CalendarParent::logTimeLine);
}

// A pending request goes out once the whole second it was made in has
// passed, if the calendar still takes part; either way it is then cleared.
void CalendaCtrl::sendWhenDue(std::int64_t& pending, std::int64_t& madeAt,
                              void (CalendarParent::*send)(std::int64_t)) {
  if (pending == 0) return;
  if (now_() <= madeAt) {
    spin(true);
    return;
  }
  if (parent_ && isEnabled())
    (parent_->*send)(pending);
  else if (&pending == &m_reqTimeLine)
    m_timeLineDue = false;  // dropped: no answer will come
  pending = madeAt = 0;
}

void CalendaCtrl::onLogDate(std::int32_t dayMask) {
  m_dlsBegin = m_dlsEnd = 0;
  setDayMask(dayMask);
  if (parent_ && m_currSelectItem) parent_->setGoBackEnabled(selectedDayPlayable());
  update();
  spin(false);
}

// Bit b marks day b + 1; bit 31 is never looked at, and days the month does
// not have are ignored.
void CalendaCtrl::setDayMask(std::int32_t mask) {
  for (CalendaItem& it : m_items) it.setHighlight(false);
  const int days = calendar::daysInMonth(getSelectedYear(), getSelectedMonth());
  for (int b = 0; b < 31; ++b) {
    if (!(static_cast<std::uint32_t>(mask) & (1u << b)) || b + 1 > days) continue;
    if (CalendaItem* it = FindItemByDay(b + 1)) it->setHighlight(true);
  }
}

void CalendaCtrl::onTimeLine(std::int64_t dlsBegin, std::int64_t dlsEnd) {
  m_dlsBegin = dlsBegin;
  m_dlsEnd = dlsEnd;
  m_timeLineDue = false;
  if (parent_) parent_->resetSearchControls(true);
  update();
  spin(false);
}

void CalendaCtrl::spin(bool on) {
  if (!m_logDatePI) return;
  m_logDatePI->setRange(0, on ? 0 : 1);  // a bar without a range is Qt's busy indicator
  m_logDatePI->setValue(0);
}

// ---- Widget events and drawing ------------------------------------------------------

void CalendaCtrl::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  layoutItems();
}

void CalendaCtrl::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) {
    spin(false);
    update();
  }
}

void CalendaCtrl::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter p(this);
  CalendaPainter(*this).paint(p);
}

}  // namespace vyx
