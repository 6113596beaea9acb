// DayTimeline: the playback window's 24-hour bar of the selected day. Hour
// marks, and a marker at the time being shown that moves as it plays. A
// press of the primary button on the bar shows a marker at the pointer that
// follows a drag; nothing is asked of the DVR until the button is released,
// and then the time under the release point is chosen (timeChosen). The
// wheel zooms it to one hour and to ten minutes around the marker (the
// pointer's time when there is none), clamped to the day; the window follows
// the marker when playback leaves it. Time under the pointer is shown while
// it hovers.
//
// The bar knows nothing of recordings: it draws no part of the DVR's time
// line. Its arithmetic is TimelineScale's.
//
// Main thread only.
#pragma once
#include <QWidget>
#include <cstdint>
#include <optional>

#include "app/timeline_scale.h"

namespace vyx {

class DayTimeline : public QWidget {
  Q_OBJECT

 public:
  explicit DayTimeline(QWidget* parent = nullptr);

  // The day shown: seconds since 1970 of its 00:00 (UTC as the DVR's clock
  // is carried), 0 for none. Without a day nothing can be chosen.
  void setDay(std::int64_t dayStart);
  std::int64_t day() const { return day_; }
  // The time being shown (seconds since 1970); the marker appears when it
  // falls on the day. 0: no marker.
  void setMarker(std::int64_t time);
  // The marker, as seconds after the day's 00:00; none without one.
  std::optional<int> marker() const { return marker_; }
  const TimelineScale& scale() const { return scale_; }
  // The point on the bar (widget coordinates) of a time of the day.
  QPointF pointAt(int seconds) const;

  // The bar is enabled exactly when `source` is, from now on.
  void followEnabled(QWidget* source);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // The user chose this time of the day (seconds after 00:00).
  void timeChosen(int seconds);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The bar's rectangle in the widget (marks and labels sit below it).
  QRectF barRect() const;
  double barX(const QPointF& widgetPoint) const;
  void drawMarks(QPainter& p, const QRectF& bar) const;
  void drawLine(QPainter& p, const QRectF& bar, int seconds, const QColor& colour, bool withText) const;

  TimelineScale scale_;
  std::int64_t day_ = 0;
  std::optional<int> marker_;  // seconds after 00:00
  std::optional<int> dragAt_;  // while the primary button is held on the bar
  std::optional<int> hoverAt_;
  int wheelRest_ = 0;  // wheel angle not yet turned into a level
  QWidget* enabledSource_ = nullptr;
};

}  // namespace vyx
