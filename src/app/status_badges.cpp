/*
 * Turns a channel's status flags into up to three chips and paints them in a row along the pane's
 * bottom-left edge. texts() and paint() both go through badgesOf, so the list and the drawing keep
 * one order: REC, MOTION, ALARM.
 */
#include "app/status_badges.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>

namespace vyx {
namespace {

struct Badge {
  const char* text;
  QColor dot;
};

// One slot per flag, so badgesOf can fill at most these three entries.
constexpr int kMaxBadges = 3;

// The badges `status` calls for.
int badgesOf(const ChannelStatus& s, std::array<Badge, kMaxBadges>& out) {
  int n = 0;
  if (s.recording) out[n++] = {"REC", QColor(235, 30, 30)};
  if (s.motion) out[n++] = {"MOTION", QColor(255, 200, 0)};
  if (s.alarm) out[n++] = {"ALARM", QColor(255, 120, 0)};
  return n;
}

}  // namespace

QStringList StatusBadges::texts(const ChannelStatus& status) {
  std::array<Badge, kMaxBadges> badges{};
  const int n = badgesOf(status, badges);
  QStringList list;
  for (int i = 0; i < n; ++i) list << QString::fromLatin1(badges[static_cast<std::size_t>(i)].text);
  return list;
}

void StatusBadges::paint(QPainter& painter, const QRect& pane, const ChannelStatus& status) {
  std::array<Badge, kMaxBadges> badges{};
  const int n = badgesOf(status, badges);
  if (n == 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QFont font = painter.font();
  font.setBold(true);
  // The pixel size is a twenty-second of the pane height, held between 8 and 13: a 220-pixel pane
  // gives 10, and a 400-pixel pane is capped at 13.
  font.setPixelSize(std::clamp(pane.height() / 22, 8, 13));
  painter.setFont(font);
  const QFontMetrics metrics(font);
  // A chip is a line high plus 2 pixels above and below; the dot is half a line across.
  const int h = metrics.height() + 4, dot = metrics.height() / 2, margin = 5, gap = 4;
  int x = pane.left() + margin;
  // pane.bottom() is the last row inside the pane, hence the +1: the chip's lower edge sits margin
  // pixels above the pane's edge.
  const int y = pane.bottom() - margin - h + 1;
  for (int i = 0; i < n; ++i) {
    const Badge& b = badges[static_cast<std::size_t>(i)];
    const QString text = QString::fromLatin1(b.text);
    // The chip's width is 4 pixels, then the dot, then 4, then the text, then 5 at the right.
    const int w = 4 + dot + 4 + metrics.horizontalAdvance(text) + 5;
    const QRectF chip(x, y, w, h);
    painter.setPen(QPen(QColor(255, 255, 255, 110), 1.0));
    painter.setBrush(QColor(0, 0, 0, 185));
    // Insetting by half a pixel puts the 1-pixel rim on whole pixels under antialiasing.
    painter.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(b.dot);
    painter.drawEllipse(QRectF(x + 4, y + (h - dot) / 2.0, dot, dot));
    painter.setPen(Qt::white);
    painter.drawText(QRectF(x + 4 + dot + 4, y, w - dot - 8, h), Qt::AlignVCenter | Qt::AlignLeft, text);
    // Chips run left to right with a 4-pixel gap and are not clipped to the pane's width.
    x += w + gap;
  }
  painter.restore();
}

}  // namespace vyx
