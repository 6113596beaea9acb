#include "app/grid_geometry.h"

namespace vyx {

namespace {

constexpr float kEdge = 11.0f;  // distance of the outer panes from the box edges
constexpr float kGap = 2.0f;    // distance between neighbouring panes

int trunc(float v) {
  return static_cast<int>(v);
}  // towards zero

int squareSide(int mode) {
  switch (mode) {
    case 1:
      return 1;
    case 4:
      return 2;
    case 9:
      return 3;
    case 16:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

bool GridGeometry::isLayout(int mode) {
  return mode == 10 || squareSide(mode) != 0;
}

int GridGeometry::paneCount(int mode) {
  return isLayout(mode) ? mode : 0;
}

PaneFrame GridGeometry::paneFrame(int mode, int pane, float w, float h) {
  if (pane < 0 || pane >= paneCount(mode)) return {};
  if (mode == 10) {
    if (pane < 8) {
      // Small panes: (w - 2*11 - 3*2) / 4 wide, (h - 2*11 - 3*2) / 4 high.
      const int ws = trunc((w - 28.0f) * 0.25f);
      const int hs = trunc((h - 28.0f) * 0.25f);
      return {trunc(kEdge + static_cast<float>(pane % 4) * static_cast<float>(ws + 2)),
              trunc(kEdge + static_cast<float>(3 - pane / 4) * static_cast<float>(hs + 2)), ws, hs};
    }
    // Large panes: half of (w - 2*11 - 2*2), plus one point of width.
    const int wb = trunc((w - 26.0f) * 0.5f + 1.0f);
    const int hb = trunc((h - 26.0f) * 0.5f);
    return {trunc(kEdge + static_cast<float>(pane % 2) * static_cast<float>(wb + 2)), trunc(kEdge), wb, hb};
  }
  const int n = squareSide(mode);
  const float gaps = 2.0f * kEdge + kGap * static_cast<float>(n - 1);
  const int pw = trunc((w - gaps) / static_cast<float>(n));
  const int ph = trunc((h - gaps) / static_cast<float>(n));
  const int col = pane % n;
  const int row = pane / n;  // row 0 at the top
  return {trunc(kEdge + static_cast<float>(col) * static_cast<float>(pw + 2)),
          trunc(kEdge + static_cast<float>(n - 1 - row) * static_cast<float>(ph + 2)), pw, ph};
}

QRect GridGeometry::widgetRect(int mode, int pane, QSize box) {
  const PaneFrame f =
      paneFrame(mode, pane, static_cast<float>(box.width()), static_cast<float>(box.height()));
  // Flip y: the frame's bottom edge f.y counts up from the box's bottom.
  return QRect(f.x, box.height() - f.y - f.height, f.width, f.height);
}

}  // namespace vyx
