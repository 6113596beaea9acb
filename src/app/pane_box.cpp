/*
 * Places the sixteen channel views over a box widget as the ChannelGrid says, and repeats the
 * layout whenever the box is resized, through an event filter on the box. Each pane's rectangle
 * comes from GridGeometry, given the pane's layout, its slot and the box size. selectionFrame()
 * maps the selected channel's view into another widget's coordinates, for drawing its frame.
 */
#include "app/pane_box.h"

#include <QEvent>
#include <QWidget>

#include "app/grid_geometry.h"
#include "app/video_ci_view.h"

namespace vyx {

PaneBox::PaneBox(const Views& views, QWidget* box, const ChannelGrid& grid, QObject* parent)
    : QObject(parent), views_(views), box_(box), grid_(grid) {
  box_->installEventFilter(this);
}

void PaneBox::layout() {
  const QSize box = box_->size();
  // First pass: every channel off the page is hidden and unzoomed before any pane is placed.
  for (int ch = 0; ch < ChannelGrid::kChannels; ++ch)
    if (!grid_.placement(ch).shown) {
      views_[static_cast<unsigned>(ch)]->hide();
      views_[static_cast<unsigned>(ch)]->resetZoom();
    }
  for (int ch = 0; ch < ChannelGrid::kChannels; ++ch) {
    const ChannelGrid::Placement& p = grid_.placement(ch);
    if (!p.shown) continue;
    VideoCIView* v = views_[static_cast<unsigned>(ch)];
    v->setGeometry(GridGeometry::widgetRect(p.layout, p.pane, box));
    v->show();
  }
}

VideoCIView* PaneBox::view(int channel) const {
  return channel >= 0 && channel < ChannelGrid::kChannels ? views_[static_cast<unsigned>(channel)] : nullptr;
}

std::optional<QRectF> PaneBox::selectionFrame(const QWidget* widget) const {
  if (!grid_.selectionOnPage()) return std::nullopt;
  const VideoCIView* v = views_[static_cast<unsigned>(grid_.getSelectChannel())];
  if (!v->isVisibleTo(widget)) return std::nullopt;
  return QRectF(QPointF(v->mapTo(widget, QPoint(0, 0))), QSizeF(v->size()));
}

bool PaneBox::eventFilter(QObject* watched, QEvent* event) {
  // The resize is still passed on, so the box handles it as usual after the panes move.
  if (watched == box_ && event->type() == QEvent::Resize) layout();
  return QObject::eventFilter(watched, event);
}

}  // namespace vyx
