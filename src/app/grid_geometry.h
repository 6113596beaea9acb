// GridGeometry: where pane k of a channel layout lies inside the channel box.
// Pure arithmetic, no widgets: the panel asks it at every layout change and
// whenever the box is resized.
//
// Frames are computed as the box's inner coordinates with the origin at the
// bottom-left corner and y growing upwards, all in single precision with
// truncation towards zero; widgetRect() turns one into Qt's top-left,
// y-down coordinates of the same box. Panes are 2 points apart and 11 points
// from the edges.
#pragma once
#include <QRect>
#include <QSize>

namespace vyx {

struct PaneFrame {
  int x = 0;
  int y = 0;  // bottom edge, measured upwards from the box's bottom
  int width = 0;
  int height = 0;
  bool operator==(const PaneFrame&) const = default;
};

class GridGeometry {
 public:
  // True for the layouts the grid knows: 1, 4, 9, 10 and 16 panes.
  static bool isLayout(int mode);
  // Number of panes of a layout (its mode), 0 for an unknown layout.
  static int paneCount(int mode);

  // Frame of pane `pane` of layout `mode` in a box of w x h points.
  // Square layouts (1, 4, 9, 16) use n = sqrt(mode) columns and rows, row 0 at
  // the top; layout 10 has eight small panes (two rows of four, upper half) and
  // two large panes side by side along the bottom (panes 8 and 9).
  // Unknown layouts or panes give an empty frame.
  static PaneFrame paneFrame(int mode, int pane, float w, float h);

  // The same pane as a widget rectangle of a box of that size.
  static QRect widgetRect(int mode, int pane, QSize box);
};

}  // namespace vyx
