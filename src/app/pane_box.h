// PaneBox: the sixteen channel panes of a viewer panel in its view box,
// placed as the panel's ChannelGrid says. They are laid out again whenever
// the box changes size; a pane taken off the page is hidden and forgets its
// zoom, so the channel shown in its place starts whole.
//
// Main thread only. The views and the box belong to the panel's form; the
// grid to the panel.
#pragma once
#include <QObject>
#include <QRectF>
#include <array>
#include <optional>

#include "app/channel_grid.h"

class QWidget;

namespace vyx {

class VideoCIView;

class PaneBox : public QObject {
 public:
  using Views = std::array<VideoCIView*, ChannelGrid::kChannels>;

  PaneBox(const Views& views, QWidget* box, const ChannelGrid& grid, QObject* parent);

  void layout();
  const Views& views() const { return views_; }
  VideoCIView* view(int channel) const;  // nullptr for a channel out of range

  // The selected channel's pane in `widget`'s coordinates, while that channel
  // is on the shown page and its pane visible.
  std::optional<QRectF> selectionFrame(const QWidget* widget) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  const Views views_;
  QWidget* const box_;
  const ChannelGrid& grid_;
};

}  // namespace vyx
