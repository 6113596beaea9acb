// StreamInfo: the Stream Info overlay of one pane (View > Stream Info): the
// channel's stream health as a few lines of text, drawn in the pane's
// top-right corner, white on a dark box so it reads on any picture.
//   "in 30.0 fps  shown 29.9 fps"     pictures received and shown per second
//   "1180 kbit/s  352x240"             bit rate of the frames, picture size
//   "latency 14.2 / 38.0 ms"           receipt to shown, p50 / p99 of the run
//   "drops net 0  buf 0  late 0"       lost on the way, stream buffer, catch-up
//   "decoder errors 0  frozen 0"       rejected frames, frozen-picture count
// Main thread (painting).
#pragma once
#include <QRect>
#include <QStringList>

#include "media/stream_health.h"

class QPainter;

namespace vyx {

class StreamInfo {
 public:
  static QStringList lines(const ChannelHealth& health);
  // Draws `lines` into the top-right corner of `pane`, `top` pixels down.
  static void paint(QPainter& painter, const QRect& pane, int top, const QStringList& lines);
};

}  // namespace vyx
