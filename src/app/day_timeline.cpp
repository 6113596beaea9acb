/*
 * Draws and drives the playback day bar. TimelineScale converts between seconds of the day and x
 * positions inside the bar; this widget adds the day, the marker, the drag and hover times, and
 * the painting. A press sets dragAt_ and moves update it. The release clears it, sets the marker
 * and emits timeChosen; while dragAt_ is set the marker is neither drawn nor followed. The wheel
 * adds up its angle until whole notches become zoom steps. The enabled state can be tied to
 * another widget through an event filter.
 */
#include "app/day_timeline.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace vyx {

namespace {

constexpr int kHeight = 46;
constexpr double kSide = 8;        // room left and right of the bar for the edge labels
constexpr double kBarTop = 4, kBarHeight = 22;
constexpr double kMarkShort = 4, kMarkLong = 8;
constexpr int kTextPixels = 10;
constexpr int kNotch = 120;  // QWheelEvent::angleDelta of one notch

QString text(const std::string& s) {
  return QString::fromStdString(s);
}

QString levelText(TimelineScale::Level level) {
  switch (level) {
    case TimelineScale::Level::Hour: return QStringLiteral("1 h");
    case TimelineScale::Level::TenMinutes: return QStringLiteral("10 min");
    case TimelineScale::Level::Day: break;
  }
  return QStringLiteral("24 h");
}

}  // namespace

DayTimeline::DayTimeline(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);  // the time under the pointer
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setToolTip(QStringLiteral("Click or drag to play from that time; the wheel zooms to 1 h and 10 min"));
  QFont f = font();
  f.setPixelSize(kTextPixels);
  setFont(f);
}

QSize DayTimeline::sizeHint() const {
  return {600, kHeight};
}

QSize DayTimeline::minimumSizeHint() const {
  return {200, kHeight};
}

void DayTimeline::setDay(std::int64_t dayStart) {
  if (dayStart == day_) return;
  day_ = dayStart;
  marker_.reset();
  dragAt_.reset();
  update();
}

void DayTimeline::setMarker(std::int64_t time) {
  std::optional<int> at;
  // Only times from day_ up to one day later give a marker; a time of 0, a missing day or another
  // day clears it. For example, a day starting at 86400 and a time of 90000 put the marker at
  // 3600.
  if (day_ != 0 && time >= day_ && time < day_ + TimelineScale::kDaySeconds) at = static_cast<int>(time - day_);
  if (at == marker_) return;
  marker_ = at;
  // The visible window is moved to the marker only when no drag is in progress, so the range does
  // not shift under the user's drag.
  if (marker_ && !dragAt_) scale_.follow(*marker_);
  update();
}

void DayTimeline::followEnabled(QWidget* source) {
  // The filter is removed from the previous source first, so only one widget is followed. A null
  // source stops following and keeps the current enabled state.
  if (enabledSource_) enabledSource_->removeEventFilter(this);
  enabledSource_ = source;
  if (!source) return;
  source->installEventFilter(this);
  // Copies the state at once, because the filter only sees later changes.
  setEnabled(source->isEnabled());
}

bool DayTimeline::eventFilter(QObject* watched, QEvent* event) {
  if (watched == enabledSource_ && event->type() == QEvent::EnabledChange) setEnabled(enabledSource_->isEnabled());
  return QWidget::eventFilter(watched, event);
}

QRectF DayTimeline::barRect() const {
  return QRectF(kSide, kBarTop, std::max(0.0, width() - 2 * kSide), kBarHeight);
}

QPointF DayTimeline::pointAt(int seconds) const {
  const QRectF bar = barRect();
  return {bar.x() + scale_.xAt(seconds), bar.center().y()};
}

double DayTimeline::barX(const QPointF& widgetPoint) const {
  return widgetPoint.x() - barRect().x();
}

void DayTimeline::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  scale_.setWidth(barRect().width());
}

// ---- Mouse ----------------------------------------------------------------------

void DayTimeline::mousePressEvent(QMouseEvent* event) {
  // Without a day nothing can be chosen, so the press is ignored and goes on to the parent.
  if (event->button() != Qt::LeftButton || day_ == 0) {
    event->ignore();
    return;
  }
  dragAt_ = scale_.timeAt(barX(event->position()));
  update();
  event->accept();
}

void DayTimeline::mouseMoveEvent(QMouseEvent* event) {
  const int t = scale_.timeAt(barX(event->position()));
  // The hover time always tracks the pointer; the drag time moves only between press and release.
  if (dragAt_) dragAt_ = t;
  hoverAt_ = t;
  update();
  event->accept();
}

// The time is the one under the release point, wherever the drag went.
void DayTimeline::mouseReleaseEvent(QMouseEvent* event) {
  // A release with no press on the bar, or after a disable dropped the drag, emits nothing.
  if (event->button() != Qt::LeftButton || !dragAt_) {
    event->ignore();
    return;
  }
  const int t = scale_.timeAt(barX(event->position()));
  dragAt_.reset();
  marker_ = t;  // where playback is about to be
  update();
  event->accept();
  emit timeChosen(t);
}

void DayTimeline::wheelEvent(QWheelEvent* event) {
  wheelRest_ += event->angleDelta().y();
  // Integer division keeps the remainder for the next event, so small deltas add up. Three events
  // of 50 make 150, giving one step and leaving 30. Division truncates toward zero, so -150 gives
  // -1 and leaves -30.
  const int steps = wheelRest_ / kNotch;
  if (steps == 0) {
    event->accept();
    return;
  }
  wheelRest_ -= steps * kNotch;
  const double centre = marker_ ? *marker_ : scale_.timeAt(barX(event->position()));
  // Repaints only when zoom returns true.
  if (scale_.zoom(steps, centre)) update();
  event->accept();
}

void DayTimeline::leaveEvent(QEvent* event) {
  hoverAt_.reset();
  update();
  QWidget::leaveEvent(event);
}

void DayTimeline::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) {
    // Disabling in mid-drag drops the drag, so the later release chooses no time.
    if (!isEnabled()) dragAt_.reset();
    update();
  }
}

// ---- Drawing --------------------------------------------------------------------

void DayTimeline::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF bar = barRect();
  const bool live = isEnabled() && day_ != 0;
  p.setPen(Qt::NoPen);
  p.setBrush(live ? QColor(52, 56, 64) : QColor(120, 120, 120));
  p.drawRoundedRect(bar, 3, 3);
  drawMarks(p, bar);
  p.setPen(QColor(200, 200, 200));
  p.drawText(bar.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignTop, levelText(scale_.level()));
  // Without a day only the bar, its marks and the zoom level are drawn.
  if (day_ == 0) return;
  if (marker_ && !dragAt_) drawLine(p, bar, *marker_, QColor(255, 70, 50), false);
  // The drag line replaces the hover line and hides the marker, so at most two lines show at once.
  if (dragAt_) drawLine(p, bar, *dragAt_, QColor(255, 220, 0), true);
  else if (hoverAt_ && live) drawLine(p, bar, *hoverAt_, QColor(255, 255, 255, 120), true);
}

void DayTimeline::drawMarks(QPainter& p, const QRectF& bar) const {
  const QFontMetricsF fm(font());
  for (const TimelineScale::Mark& m : scale_.marks()) {
    const double x = bar.x() + m.x;
    p.setPen(QPen(QColor(150, 150, 150), 1.0));
    p.drawLine(QPointF(x, bar.bottom() - (m.labelled ? kMarkLong : kMarkShort)), QPointF(x, bar.bottom()));
    if (!m.labelled) continue;
    const QString label = text(TimelineScale::markText(m.seconds));
    const double w = fm.horizontalAdvance(label);
    // Labels at the ends stay inside the widget.
    const double left = std::clamp(x - w / 2, 0.0, width() - w);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(QPointF(left, bar.bottom() + 2 + fm.ascent()), label);
  }
}

// A vertical line at `seconds` across the bar; with its time written beside it.
void DayTimeline::drawLine(QPainter& p, const QRectF& bar, int seconds, const QColor& colour, bool withText) const {
  const double x = bar.x() + scale_.xAt(seconds);
  // Times scrolled outside the zoomed window fall off the bar and draw nothing; the one-pixel
  // slack keeps lines right at the edges.
  if (x < bar.left() - 1 || x > bar.right() + 1) return;
  p.setPen(QPen(colour, 2.0));
  p.drawLine(QPointF(x, bar.top()), QPointF(x, bar.bottom()));
  if (!withText) return;
  const QString label = text(TimelineScale::timeText(seconds));
  const QFontMetricsF fm(font());
  const double w = fm.horizontalAdvance(label);
  // Beside the line, on the side with room.
  const double left = x + 4 + w <= bar.right() ? x + 4 : x - 4 - w;
  // A translucent colour, as on the hover line, gets a light grey label instead, so the text stays
  // readable.
  p.setPen(colour.alpha() < 255 ? QColor(230, 230, 230) : colour);
  p.drawText(QPointF(left, bar.top() + 2 + fm.ascent()), label);
}

}  // namespace vyx
