#include "app/ptz_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "app/main_dialog.h"
#include "common/log.h"
#include "common/ptz_codes.h"

namespace vyx {

namespace {

constexpr int kArrowSize = 20;

// The one arrow picture: a filled arrow pointing left, inside a circle of
// radius 9 about the centre so that any turn keeps it whole.
QPixmap leftArrow(const QColor& colour) {
  QPixmap pm(kArrowSize, kArrowSize);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath arrow;
  arrow.moveTo(2, 10);
  arrow.lineTo(10, 2);
  arrow.lineTo(10, 7);
  arrow.lineTo(18, 7);
  arrow.lineTo(18, 13);
  arrow.lineTo(10, 13);
  arrow.lineTo(10, 18);
  arrow.closeSubpath();
  p.fillPath(arrow, colour);
  return pm;
}

}  // namespace

PTZButton::PTZButton(QWidget* parent) : QPushButton(parent) {
  // Focus on click, so that losing it (another control taken) ends a hold.
  setFocusPolicy(Qt::ClickFocus);
}

int PTZButton::code() const {
  return property("ptzCode").toInt();
}

void PTZButton::setArrowAngle(double degrees) {
  const QPixmap arrow = leftArrow(palette().color(QPalette::ButtonText));
  QPixmap turned(arrow.size());
  turned.fill(Qt::transparent);
  QPainter p(&turned);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // About the centre; Qt's y axis points down, so its positive angles already turn clockwise.
  const QPointF centre(kArrowSize / 2.0, kArrowSize / 2.0);
  p.translate(centre);
  p.rotate(-degrees);
  p.translate(-centre);
  p.drawPixmap(0, 0, arrow);
  p.end();
  setIcon(QIcon(turned));
  setIconSize(QSize(kArrowSize, kArrowSize));
}

void PTZButton::send(int code) {
  VYX_LOG(App, "PTZ cmd = %d", code);
  if (!parent_) return;
  parent_->ptzControl(parent_->getSelectChannel(), code, 1);
}

void PTZButton::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton || held_) return;
  held_ = true;
  send(code());
  setDown(true);
}

void PTZButton::release() {
  if (!held_) return;
  held_ = false;
  send(ptz::kStop);
  setDown(false);
}

void PTZButton::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton) release();
}

void PTZButton::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (held_ && !rect().contains(event->position().toPoint())) release();
}

void PTZButton::focusOutEvent(QFocusEvent* event) {
  release();
  QPushButton::focusOutEvent(event);
}

void PTZButton::hideEvent(QHideEvent* event) {
  release();
  QPushButton::hideEvent(event);
}

void PTZButton::changeEvent(QEvent* event) {
  if ((event->type() == QEvent::ActivationChange && !isActiveWindow()) ||
      (event->type() == QEvent::EnabledChange && !isEnabled()))
    release();
  QPushButton::changeEvent(event);
}

}  // namespace vyx
