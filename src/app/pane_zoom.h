// PaneZoom: where a pane draws its picture, and the digital zoom of the pane.
//
// The picture's frame is the whole pane, or with "keep aspect ratio" the
// largest rectangle of the picture's own aspect centred in the pane (black
// bars around it). The zoom shows a part of the picture in that frame: a
// factor from 1 (the whole picture) to 8, and the part's top-left corner,
// both kept relative to the picture (0..1 on each axis), so a resize of the
// pane or a new picture size keeps what the user zoomed into.
//
// Pure arithmetic on Qt's geometry types: no widget, no picture. The view
// (VideoCIView) asks it for the target and source rectangles of its one
// drawImage() call and feeds it the wheel and the drags. Main thread only.
#pragma once
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace vyx {

class PaneZoom {
 public:
  static constexpr double kMaxZoom = 8.0;

  // Where the whole picture lies in a pane of `pane` size. Without a usable
  // picture size the frame is the whole pane.
  static QRectF frameRect(const QSizeF& pane, const QSizeF& picture, bool keepAspect);

  double zoom() const { return zoom_; }
  bool zoomed() const { return zoom_ > 1.0; }
  // The part shown, relative to the picture: (0, 0, 1, 1) unzoomed.
  QRectF visible() const;
  // The same part in the picture's pixels: the source of the draw.
  QRectF sourceRect(const QSizeF& picture) const;

  // Multiplies the zoom by `factor`, kept within 1 to 8, about the point
  // `at` (pane coordinates) of the frame `frame`: the picture point under it
  // stays under it. A point outside the frame counts as its nearest edge.
  // Reaching 1 shows the whole picture again.
  void zoomAt(const QPointF& at, const QRectF& frame, double factor);
  // Moves the shown part so that the picture follows a drag of `delta` pane
  // pixels, never past the picture's edges.
  void panBy(const QPointF& delta, const QRectF& frame);
  void reset();

  // The overview drawn in a corner while zoomed: the whole picture's outline
  // (`whole`, in the frame's bottom-right corner) and the shown part inside it.
  struct Inset {
    QRectF whole;
    QRectF part;
  };
  Inset inset(const QRectF& frame) const;

  // The wheel's zoom factor for an angle of `eighthsOfDegree` (one notch is
  // 120): each notch in multiplies by the square root of 2, out divides.
  static double wheelFactor(int eighthsOfDegree);

 private:
  void clampOrigin();

  double zoom_ = 1.0;
  QPointF origin_;  // top-left of the shown part, relative to the picture
};

}  // namespace vyx
