/*
 * Keeps a pane's digital zoom as a factor and a top-left origin, both in fractions of the picture,
 * and turns them into the frame, source and inset rectangles the view draws. zoomAt() and panBy()
 * change that state and then clamp the origin so the shown part, 1/zoom wide, stays within 0..1.
 * frameRect() and wheelFactor() are stateless helpers.
 */
#include "app/pane_zoom.h"

#include <algorithm>
#include <cmath>

namespace vyx {

namespace {

constexpr double kInsetShare = 0.22;  // of the frame's width
constexpr double kInsetMin = 24.0, kInsetMax = 160.0;
constexpr double kInsetMargin = 6.0;
constexpr double kNotch = 120.0;  // QWheelEvent::angleDelta of one notch

}  // namespace

QRectF PaneZoom::frameRect(const QSizeF& pane, const QSizeF& picture, bool keepAspect) {
  const QRectF whole(QPointF(0, 0), pane);
  if (!keepAspect || picture.width() <= 0 || picture.height() <= 0 || pane.isEmpty()) return whole;
  // Example: pane 400×300, picture 1920×1080: scale is min(0.208, 0.278) = 0.208, giving 400×225
  // at y = floor(75/2) = 37.
  const double scale = std::min(pane.width() / picture.width(), pane.height() / picture.height());
  // Whole pixels, so the picture's edges and the bars stay sharp.
  const double w = std::round(picture.width() * scale), h = std::round(picture.height() * scale);
  return QRectF(std::floor((pane.width() - w) / 2), std::floor((pane.height() - h) / 2), w, h);
}

QRectF PaneZoom::visible() const {
  return QRectF(origin_, QSizeF(1.0 / zoom_, 1.0 / zoom_));
}

QRectF PaneZoom::sourceRect(const QSizeF& picture) const {
  const QRectF v = visible();
  return QRectF(v.x() * picture.width(), v.y() * picture.height(), v.width() * picture.width(),
                v.height() * picture.height());
}

void PaneZoom::zoomAt(const QPointF& at, const QRectF& frame, double factor) {
  if (frame.isEmpty() || !(factor > 0)) return;
  // Where the point lies in the frame, 0..1 on each axis.
  const QPointF rel(std::clamp((at.x() - frame.x()) / frame.width(), 0.0, 1.0),
                    std::clamp((at.y() - frame.y()) / frame.height(), 0.0, 1.0));
  // Example: zoom 1, factor 2, pointer at the frame's centre: underPointer is (0.5, 0.5), the zoom
  // becomes 2, and the origin becomes 0.5 − 0.25 = 0.25, so the centre stays put.
  const QPointF underPointer = origin_ + rel / zoom_;
  const double next = std::clamp(zoom_ * factor, 1.0, kMaxZoom);
  // The tolerance treats a product rounded to just above 1 as unzoomed, so zoomed() doesn't stay
  // true by a rounding error.
  if (next <= 1.0 + 1e-9) {
    reset();
    return;
  }
  zoom_ = next;
  origin_ = underPointer - rel / zoom_;
  clampOrigin();
}

void PaneZoom::panBy(const QPointF& delta, const QRectF& frame) {
  if (!zoomed() || frame.isEmpty()) return;
  origin_ -= QPointF(delta.x() / frame.width(), delta.y() / frame.height()) / zoom_;
  clampOrigin();
}

void PaneZoom::reset() {
  zoom_ = 1.0;
  origin_ = QPointF(0, 0);
}

void PaneZoom::clampOrigin() {
  // Example: at zoom 4 the origin may go up to 0.75 on each axis, so the part (0.25 wide) ends at
  // 1.
  const double last = 1.0 - 1.0 / zoom_;
  origin_ = QPointF(std::clamp(origin_.x(), 0.0, last), std::clamp(origin_.y(), 0.0, last));
}

PaneZoom::Inset PaneZoom::inset(const QRectF& frame) const {
  // Example: a 640-wide frame gives a 140.8-wide inset; in a 20-wide frame the margins cap it at
  // 8; at 10 wide it is negative and no inset is drawn.
  const double w = std::min(std::clamp(frame.width() * kInsetShare, kInsetMin, kInsetMax),
                            frame.width() - 2 * kInsetMargin);
  if (w <= 0 || frame.height() <= 0) return {};
  const double h = w * frame.height() / frame.width();
  const QRectF whole(frame.right() - kInsetMargin - w, frame.bottom() - kInsetMargin - h, w, h);
  const QRectF v = visible();
  const QRectF part(whole.x() + v.x() * w, whole.y() + v.y() * h, v.width() * w, v.height() * h);
  return {whole, part};
}

double PaneZoom::wheelFactor(int eighthsOfDegree) {
  // Example: +120 gives √2 ≈ 1.414, and −240 gives 0.5.
  return std::pow(2.0, eighthsOfDegree / (2 * kNotch));
}

}  // namespace vyx
