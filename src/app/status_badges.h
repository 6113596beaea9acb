// StatusBadges: the DVR's status of a channel drawn on its pane: small chips
// in the bottom-left corner ("REC", "MOTION", "ALARM"), each a coloured dot
// and white text on a dark chip with a light rim, so they read on any
// picture; their size follows the pane's, within bounds. Video loss is not a
// chip: the pane says "No Video" over the picture (VideoCIView). What each
// badge is taken from is ChannelStatus's table (session/channel_status.h).
// Main thread (painting).
#pragma once
#include <QRect>
#include <QStringList>

#include "session/channel_status.h"

class QPainter;

namespace vyx {

class StatusBadges {
 public:
  // The chips' texts, in the order drawn.
  static QStringList texts(const ChannelStatus& status);
  // Draws the chips into `pane` (the pane's rectangle).
  static void paint(QPainter& painter, const QRect& pane, const ChannelStatus& status);
};

}  // namespace vyx
