/*
 * Draws the calendar in two passes: backgrounds first, then texts and buttons over them. Every
 * state comes from the const control it was given. Each rectangle is taken in the control's
 * bottom-left coordinates and passed through toQt() just before drawing, so the painter keeps no
 * geometry of its own.
 */
#include "app/calenda_painter.h"

#include <QPainter>
#include <QPainterPath>

#include "app/calenda_ctrl.h"

namespace vyx {

namespace {

const QString kFontFamily = QStringLiteral("Liberation Sans");

// A grey with equal red, green and blue; both it and rgba() take levels from 0 to 1.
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

void CalendaPainter::paint(QPainter& p) const {
  p.setRenderHint(QPainter::Antialiasing);
  drawBG(p);
  drawItems(p);
}

void CalendaPainter::drawBG(QPainter& p) const {
  p.setPen(Qt::NoPen);
  p.setBrush(grey(0.77, 0.8));
  p.drawRoundedRect(c_.toQt(c_.getContentRect()), 5, 5);
  p.setBrush(Qt::white);
  p.drawRoundedRect(c_.toQt(c_.getMonthRect()), 10, 10);
  // A disabled calendar keeps its boxes but shows neither the selection nor the recorded days.
  if (!c_.isEnabled()) return;
  for (const CalendaItem& it : c_.items()) {
    if (it.IsDayItem()) continue;
    // Selection wins over highlight, so a selected day holding recordings gets the selection's
    // colour; cells that are neither get no box.
    if (it.Selected())
      p.setBrush(rgba(0.6, 0.6, 0.9, 0.9));
    else if (it.Highlight())
      p.setBrush(grey(0.6, 0.8));
    else
      continue;
    p.drawRoundedRect(c_.toQt(it.ItemRect()), 5, 5);
  }
}

void CalendaPainter::drawItems(QPainter& p) const {
  const bool enabled = c_.isEnabled();
  // 0 means no month has been set yet, and then no title is drawn.
  if (c_.selectedMonth() != 0) {
    const QRectF m = c_.getMonthRect();
    const QRectF title(m.x(), m.y() + (m.height() - 12) / 2 + 2, m.width(), 12);
    p.setFont(calendarFont(12));
    p.setPen(Qt::black);
    p.drawText(c_.toQt(title), Qt::AlignCenter,
               QString::asprintf("%04d.%02d", c_.getSelectedYear(), c_.getSelectedMonth()));
  }
  drawButton(p, true);
  drawButton(p, false);
  for (const CalendaItem& it : c_.items()) {
    // Cells cleared by resetItems() and days the month does not have draw nothing.
    if (it.Text().isEmpty()) continue;
    const bool selectedShown = it.Selected() && enabled;
    p.setFont(calendarFont(selectedShown ? 13 : 11));
    if (it.IsDayItem())
      p.setPen(it.IsSunday() ? QColor(Qt::red) : grey(0.4, 1.0));
    else
      p.setPen(selectedShown ? QColor(Qt::blue) : QColor(Qt::white));
    // The offset is in the control's y-upward coordinates: unselected texts sit 2 px lower than a
    // selected one, and all texts are shifted 1.5 px right.
    const QRectF r = it.ItemRect().translated(1.5, selectedShown ? 0 : -2);
    p.drawText(c_.toQt(r), Qt::AlignCenter, it.Text());
  }
}

// A rounded button with a white triangle pointing left (back) or right: the
// tip 4 from the centre, the base 2 from the centre on the other side, 8.5 high.
void CalendaPainter::drawButton(QPainter& p, bool back) const {
  const QRectF r = back ? c_.getBackButtonRect() : c_.getForwardButtonRect();
  const bool down = back ? c_.backButtonDown() : c_.forwardButtonDown();
  p.setPen(Qt::NoPen);
  p.setBrush(down && c_.isEnabled() ? rgba(0.2, 0.2, 1.0, 0.8) : grey(0.6, 0.7));
  const QRectF q = c_.toQt(r);
  p.drawRoundedRect(q, 10, 10);
  const QPointF c = q.center();
  // dir flips the x offsets so one path serves both buttons; back puts the tip 4 px left of the
  // centre.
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
