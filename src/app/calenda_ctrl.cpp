#include "app/calenda_ctrl.h"

#include <QDateTime>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QTimer>
#include <cmath>

#include "app/calendar_dates.h"
#include "common/log.h"

namespace vyx {

namespace {

constexpr char kWeekdayLetters[] = "SMTWTFS";
constexpr int kHeaderRow = 6;
constexpr int kDayCells = 42;  // six week rows
// The calendar's font: a sans serif metric-compatible with Helvetica.
const QString kFontFamily = QStringLiteral("Liberation Sans");

QColor grey(double level, double alpha) {
  return QColor::fromRgbF(static_cast<float>(level), static_cast<float>(level), static_cast<float>(level),
                          static_cast<float>(alpha));
}

QColor rgba(double r, double g, double b, double a) {
  return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                          static_cast<float>(a));
}

QFont calendarFont(int pixels) {
  QFont f(kFontFamily);
  f.setPixelSize(pixels);
  return f;
}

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
  const std::int64_t today = now_();
  setMonth(calendar::extractYear(today), calendar::extractMonth(today));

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
  if (month < 1 || month > 12) return;
  resetItems();
  m_selectedMonth = calendar::monthStart(year, month);
  m_selectedDay = 0;
  const int first = calendar::dayOfWeek(year, month, 1);
  const int days = calendar::daysInMonth(year, month);
  VYX_LOG(App, "dayof1stDate = %d", first);
  for (int d = 1; d <= days; ++d) {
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
      parent_->setGoBackEnabled(item->Highlight());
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

// Shows the month; back on the month of the last click, its day is selected again.
void CalendaCtrl::pageTo(int year, int month) {
  setMonth(year, month);
  if (year == m_lastSelectYear && month == m_lastSelectMonth) changeDay(FindItemByDay(m_lastSelectDay));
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
  parent_->resetSearchControls(false);
  VYX_LOG(App, ">>>>>> request TimeLine : %lld", static_cast<long long>(getSelectedDate()));
  m_reqTimeLine = getSelectedDate();
  m_lastReqTimeLine = now_();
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
  if (parent_ && isEnabled()) (parent_->*send)(pending);
  pending = madeAt = 0;
}

void CalendaCtrl::onLogDate(std::int32_t dayMask) {
  m_dlsBegin = m_dlsEnd = 0;
  setDayMask(dayMask);
  if (parent_ && m_currSelectItem) parent_->setGoBackEnabled(m_currSelectItem->Highlight());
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
  p.setRenderHint(QPainter::Antialiasing);
  drawBG(p);
  drawItems(p);
}

void CalendaCtrl::drawBG(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(grey(0.77, 0.8));
  p.drawRoundedRect(toQt(getContentRect()), 5, 5);
  p.setBrush(Qt::white);
  p.drawRoundedRect(toQt(getMonthRect()), 10, 10);
  if (!isEnabled()) return;
  for (const CalendaItem& it : m_items) {
    if (it.IsDayItem()) continue;
    if (it.Selected())
      p.setBrush(rgba(0.6, 0.6, 0.9, 0.9));
    else if (it.Highlight())
      p.setBrush(grey(0.6, 0.8));
    else
      continue;
    p.drawRoundedRect(toQt(it.ItemRect()), 5, 5);
  }
}

void CalendaCtrl::drawItems(QPainter& p) {
  const bool enabled = isEnabled();
  if (m_selectedMonth != 0) {
    const QRectF m = getMonthRect();
    const QRectF title(m.x(), m.y() + (m.height() - 12) / 2 + 2, m.width(), 12);
    p.setFont(calendarFont(12));
    p.setPen(Qt::black);
    p.drawText(toQt(title), Qt::AlignCenter,
               QString::asprintf("%04d.%02d", getSelectedYear(), getSelectedMonth()));
  }
  drawButton(p, true);
  drawButton(p, false);
  for (const CalendaItem& it : m_items) {
    if (it.Text().isEmpty()) continue;
    const bool selectedShown = it.Selected() && enabled;
    p.setFont(calendarFont(selectedShown ? 13 : 11));
    if (it.IsDayItem())
      p.setPen(it.IsSunday() ? QColor(Qt::red) : grey(0.4, 1.0));
    else
      p.setPen(selectedShown ? QColor(Qt::blue) : QColor(Qt::white));
    const QRectF r = it.ItemRect().translated(1.5, selectedShown ? 0 : -2);
    p.drawText(toQt(r), Qt::AlignCenter, it.Text());
  }
}

// A rounded button with a white triangle pointing left (back) or right: the
// tip 4 from the centre, the base 2 from the centre on the other side, 8.5 high.
void CalendaCtrl::drawButton(QPainter& p, bool back) {
  const QRectF r = back ? getBackButtonRect() : getForwardButtonRect();
  const bool down = back ? m_backButtonDown : m_forwardButtonDown;
  p.setPen(Qt::NoPen);
  p.setBrush(down && isEnabled() ? rgba(0.2, 0.2, 1.0, 0.8) : grey(0.6, 0.7));
  const QRectF q = toQt(r);
  p.drawRoundedRect(q, 10, 10);
  const QPointF c = q.center();
  const double dir = back ? -1 : 1;
  QPainterPath tri;
  tri.moveTo(c.x() + dir * 4, c.y());
  tri.lineTo(c.x() - dir * 2, c.y() - 4.25);
  tri.lineTo(c.x() - dir * 2, c.y() + 4.25);
  tri.closeSubpath();
  p.setBrush(Qt::white);
  p.drawPath(tri);
}

}  // namespace vyx
