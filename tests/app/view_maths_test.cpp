// The arithmetic behind the panes and the day timeline, without widgets:
// where a picture is drawn (stretched or letterboxed), the digital zoom
// about a point with its limits, panning within the picture and the inset;
// the timeline's window at each level, time to x and back, and its marks.
#include <gtest/gtest.h>

#include <cmath>

#include "app/pane_zoom.h"
#include "app/timeline_scale.h"

using namespace vyx;

namespace {

// The picture point (relative, 0..1) under a pane point.
QPointF pictureAt(const PaneZoom& z, const QRectF& frame, const QPointF& at) {
  const QRectF v = z.visible();
  return {v.x() + (at.x() - frame.x()) / frame.width() * v.width(),
          v.y() + (at.y() - frame.y()) / frame.height() * v.height()};
}

void expectInsidePicture(const PaneZoom& z) {
  const QRectF v = z.visible();
  EXPECT_GE(v.left(), -1e-12);
  EXPECT_GE(v.top(), -1e-12);
  EXPECT_LE(v.right(), 1 + 1e-12);
  EXPECT_LE(v.bottom(), 1 + 1e-12);
}

}  // namespace

TEST(PaneZoom, FrameStretchesOrKeepsTheAspect) {
  struct Case {
    QSizeF pane, picture;
    bool keep;
    QRectF frame;
  } cases[] = {
      {{400, 300}, {352, 240}, false, {0, 0, 400, 300}},    // stretched, as the panes always drew
      {{800, 300}, {400, 300}, true, {200, 0, 400, 300}},   // bars left and right
      {{400, 600}, {1920, 1080}, true, {0, 187, 400, 225}}, // bars above and below, whole pixels
      {{400, 300}, {800, 600}, true, {0, 0, 400, 300}},     // same aspect: no bars
      {{400, 300}, {0, 0}, true, {0, 0, 400, 300}},         // no picture yet
  };
  for (const Case& c : cases) EXPECT_EQ(PaneZoom::frameRect(c.pane, c.picture, c.keep), c.frame);
}

// Whatever the wheel does, the picture point under the pointer stays under
// it while the zoom is free to move, and the shown part stays inside the picture.
TEST(PaneZoom, WheelZoomsAboutThePointer) {
  const QRectF frame(10, 20, 400, 300);
  PaneZoom z;
  const QPointF pointers[] = {{210, 170}, {100, 60}, {350, 300}, {210, 170}};
  for (const QPointF& at : pointers) {
    const QPointF before = pictureAt(z, frame, at);
    z.zoomAt(at, frame, PaneZoom::wheelFactor(120));
    EXPECT_NEAR(pictureAt(z, frame, at).x(), before.x(), 1e-9);
    EXPECT_NEAR(pictureAt(z, frame, at).y(), before.y(), 1e-9);
    expectInsidePicture(z);
  }
  EXPECT_NEAR(z.zoom(), 4.0, 1e-9);  // four notches of the square root of 2

  // A corner stays put: the part shown starts at that corner.
  PaneZoom corner;
  corner.zoomAt(frame.bottomRight(), frame, 2.0);
  EXPECT_NEAR(corner.visible().right(), 1.0, 1e-9);
  EXPECT_NEAR(corner.visible().bottom(), 1.0, 1e-9);
  // A pointer in the bars counts as the frame's nearest edge.
  PaneZoom bars;
  bars.zoomAt(QPointF(0, 170), frame, 2.0);
  EXPECT_NEAR(bars.visible().left(), 0.0, 1e-9);
}

TEST(PaneZoom, ZoomStaysWithinOneToEight) {
  const QRectF frame(0, 0, 400, 300);
  PaneZoom z;
  z.zoomAt(QPointF(100, 100), frame, PaneZoom::wheelFactor(-120));
  EXPECT_FALSE(z.zoomed());
  for (int i = 0; i < 20; ++i) z.zoomAt(QPointF(300, 50), frame, PaneZoom::wheelFactor(120));
  EXPECT_DOUBLE_EQ(z.zoom(), PaneZoom::kMaxZoom);
  EXPECT_NEAR(z.visible().width(), 1.0 / 8, 1e-12);
  expectInsidePicture(z);
  for (int i = 0; i < 20; ++i) z.zoomAt(QPointF(300, 50), frame, PaneZoom::wheelFactor(-120));
  EXPECT_FALSE(z.zoomed());
  EXPECT_EQ(z.visible(), QRectF(0, 0, 1, 1));  // the whole picture again, not a shifted one
  EXPECT_EQ(z.sourceRect(QSizeF(352, 240)), QRectF(0, 0, 352, 240));
}

// The picture follows the drag, stops at its edges, and does not move unzoomed.
TEST(PaneZoom, DragPansWithinThePicture) {
  const QRectF frame(0, 0, 400, 300);
  PaneZoom z;
  z.panBy(QPointF(50, 50), frame);
  EXPECT_EQ(z.visible(), QRectF(0, 0, 1, 1));

  z.zoomAt(QPointF(200, 150), frame, 2.0);  // the middle quarter: x 0.25..0.75
  z.panBy(QPointF(40, 0), frame);           // drag right: the picture moves right, the part left
  EXPECT_NEAR(z.visible().x(), 0.25 - 40.0 / 400 / 2, 1e-9);
  EXPECT_NEAR(z.visible().y(), 0.25, 1e-9);
  EXPECT_EQ(z.sourceRect(QSizeF(400, 200)).size(), QSizeF(200, 100));
  z.panBy(QPointF(5000, -5000), frame);
  EXPECT_NEAR(z.visible().x(), 0.0, 1e-12);
  EXPECT_NEAR(z.visible().bottom(), 1.0, 1e-12);
}

// The inset lies in the frame's bottom-right corner at the frame's aspect,
// the part shown inside it where the zoom is.
TEST(PaneZoom, InsetShowsThePartShown) {
  const QRectF frame(100, 0, 400, 300);
  PaneZoom z;
  z.zoomAt(frame.topLeft(), frame, 4.0);
  const PaneZoom::Inset in = z.inset(frame);
  EXPECT_TRUE(frame.contains(in.whole));
  EXPECT_GT(in.whole.center().x(), frame.center().x());
  EXPECT_GT(in.whole.center().y(), frame.center().y());
  EXPECT_NEAR(in.whole.width() / in.whole.height(), 400.0 / 300, 1e-9);
  EXPECT_NEAR(in.part.x(), in.whole.x(), 1e-9);
  EXPECT_NEAR(in.part.y(), in.whole.y(), 1e-9);
  EXPECT_NEAR(in.part.width(), in.whole.width() / 4, 1e-9);
  // A pane too small for one has none.
  EXPECT_TRUE(z.inset(QRectF(0, 0, 10, 8)).whole.isEmpty());
}

// ---- Timeline ------------------------------------------------------------------

// At each level the window is centred on the marker and clamped to the day;
// x runs from the window's start (0) to its end (the width).
TEST(TimelineScale, WindowAtEachLevel) {
  struct Case {
    int steps;
    double centre;
    TimelineScale::Level level;
    int start;
  } cases[] = {
      {0, 45296, TimelineScale::Level::Day, 0},
      {1, 45296, TimelineScale::Level::Hour, 45296 - 1800},
      {2, 45296, TimelineScale::Level::TenMinutes, 45296 - 300},
      {1, 600, TimelineScale::Level::Hour, 0},                 // clamped to 00:00
      {1, 86000, TimelineScale::Level::Hour, 86400 - 3600},    // clamped to 24:00
      {2, 86399, TimelineScale::Level::TenMinutes, 86400 - 600},
      {5, 3600, TimelineScale::Level::TenMinutes, 3300},       // no level past ten minutes
  };
  for (const Case& c : cases) {
    TimelineScale s;
    s.setWidth(720);
    EXPECT_EQ(s.zoom(c.steps, c.centre), c.steps != 0);
    EXPECT_EQ(s.level(), c.level);
    EXPECT_EQ(s.start(), c.start) << c.steps << " " << c.centre;
    EXPECT_EQ(s.end() - s.start(), TimelineScale::span(c.level));
    EXPECT_DOUBLE_EQ(s.xAt(s.start()), 0);
    EXPECT_DOUBLE_EQ(s.xAt(s.end()), 720);
    // Time to x and back, to the second.
    for (int t = s.start(); t < s.end(); t += TimelineScale::span(c.level) / 7)
      EXPECT_EQ(s.timeAt(s.xAt(t)), t);
  }
}

TEST(TimelineScale, TimeAtStaysOnTheDayAndTheWindow) {
  TimelineScale s;
  s.setWidth(960);
  EXPECT_EQ(s.timeAt(480), 43200);
  EXPECT_EQ(s.timeAt(-30), 0);
  EXPECT_EQ(s.timeAt(960), 86399);  // 24:00 is the next day's
  EXPECT_EQ(s.timeAt(5000), 86399);
  s.zoom(1, 36000);
  EXPECT_EQ(s.timeAt(-1), 34200);
  EXPECT_EQ(s.timeAt(961), 37800);
  EXPECT_TRUE(s.zoom(-1, 0));  // back to the day
  EXPECT_FALSE(s.zoom(-1, 0));  // and no further
  EXPECT_EQ(s.level(), TimelineScale::Level::Day);
}

TEST(TimelineScale, WindowFollowsTheMarker) {
  TimelineScale s;
  s.setWidth(600);
  s.zoom(2, 36000);  // 09:55 to 10:05
  s.follow(36200);
  EXPECT_EQ(s.start(), 35700);  // inside: unchanged
  s.follow(36400);
  EXPECT_EQ(s.start(), 36100);  // past the end: centred on it
  s.follow(86390);
  EXPECT_EQ(s.end(), 86400);
}

// Hour marks over the day, labelled as often as their texts fit; finer
// marks and labels when zoomed.
TEST(TimelineScale, Marks) {
  struct Case {
    double width;
    int steps;
    double centre;
    int first, count, mark, labelEvery;
  } cases[] = {
      {960, 0, 0, 0, 25, 3600, 7200},       // 40 px an hour: a label every 2 hours
      {1440, 0, 0, 0, 25, 3600, 3600},      // 60 px an hour: every hour
      {230, 0, 0, 0, 25, 3600, 21600},      // a narrow bar: every 6 hours
      {960, 1, 45296, 43500, 12, 300, 300}, // 12:04:56 to 13:04:56: every 5 minutes
      {960, 2, 45296, 45000, 10, 60, 60},   // 12:29:56 to 12:39:56: every minute
  };
  for (const Case& c : cases) {
    TimelineScale s;
    s.setWidth(c.width);
    s.zoom(c.steps, c.centre);
    const auto marks = s.marks();
    ASSERT_EQ(static_cast<int>(marks.size()), c.count) << c.width << " " << c.steps;
    EXPECT_EQ(marks.front().seconds, c.first);
    for (std::size_t i = 0; i < marks.size(); ++i) {
      EXPECT_EQ(marks[i].seconds, c.first + static_cast<int>(i) * c.mark);
      EXPECT_DOUBLE_EQ(marks[i].x, s.xAt(marks[i].seconds));
      EXPECT_EQ(marks[i].labelled, marks[i].seconds % c.labelEvery == 0) << marks[i].seconds;
    }
  }
}

TEST(TimelineScale, Texts) {
  EXPECT_EQ(TimelineScale::markText(0), "00:00");
  EXPECT_EQ(TimelineScale::markText(86400), "24:00");
  EXPECT_EQ(TimelineScale::markText(45300), "12:35");
  EXPECT_EQ(TimelineScale::timeText(3723), "01:02:03");
  EXPECT_EQ(TimelineScale::timeText(86399), "23:59:59");
}
