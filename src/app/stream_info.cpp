/*
 * Formats a channel's health counters into five lines of text. paint() draws any list of lines in
 * a fixed-width font inside a dark box against the pane's top-right corner. The caller picks the
 * vertical offset, so the box can sit below other marks.
 */
#include "app/stream_info.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace vyx {

QStringList StreamInfo::lines(const ChannelHealth& h) {
  // Turns the 64-bit counters into text for the multi-argument arg calls below.
  const auto n = [](std::uint64_t v) { return QString::number(v); };
  QStringList out;
  out << QStringLiteral("in %1 fps  shown %2 fps")
             .arg(h.receivedPerSecond, 0, 'f', 1)
             .arg(h.shownPerSecond, 0, 'f', 1);
  // A width of 0 or less means no picture size is known yet, shown as "-".
  const QString size = h.width > 0 ? QStringLiteral("%1x%2").arg(h.width).arg(h.height) : QStringLiteral("-");
  out << QStringLiteral("%1 kbit/s  %2").arg(h.kbps, 0, 'f', 0).arg(size);
  out << QStringLiteral("latency %1 / %2 ms").arg(h.latencyP50Ms, 0, 'f', 1).arg(h.latencyP99Ms, 0, 'f', 1);
  out << QStringLiteral("drops net %1  buf %2  late %3").arg(n(h.networkDrops), n(h.bufferDrops), n(h.lateDrops));
  out << QStringLiteral("decoder errors %1  frozen %2").arg(n(h.decoderErrors), n(h.frozenCount));
  return out;
}

void StreamInfo::paint(QPainter& painter, const QRect& pane, int top, const QStringList& lines) {
  if (lines.isEmpty()) return;
  painter.save();
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // A 240-pixel pane gives a 10-pixel font; the range is 8 to 12.
  font.setPixelSize(std::clamp(pane.height() / 24, 8, 12));
  painter.setFont(font);
  const QFontMetrics metrics(font);
  int width = 0;
  // The widest line sets the box width.
  for (const QString& l : lines) width = std::max(width, metrics.horizontalAdvance(l));
  const int pad = 4, margin = 5;
  // The right edge is fixed margin pixels inside the pane, and the left edge is worked back from
  // the width. Five lines of 12-pixel height give a box 68 pixels tall.
  const QRect box(pane.right() - margin - width - 2 * pad + 1, pane.top() + top, width + 2 * pad,
                  metrics.height() * static_cast<int>(lines.size()) + 2 * pad);
  painter.fillRect(box, QColor(0, 0, 0, 175));
  painter.setPen(Qt::white);
  int y = box.top() + pad;
  for (const QString& l : lines) {
    painter.drawText(QRect(box.left() + pad, y, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, l);
    y += metrics.height();
  }
  painter.restore();
}

}  // namespace vyx
