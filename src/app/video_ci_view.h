// VideoCIView: the pane of one channel. It shows the channel's latest
// picture stretched to the pane (no smoothing), or at its own aspect ratio
// with black bars when the window keeps aspect ratios, or black when it has
// none (the logo state: the panels give no logo image).
// A click of the primary button selects its channel on the panel; a double
// click of it switches the panel to the single-channel layout of this channel
// and back. Other buttons do neither; the secondary button asks the panel for
// the pane's context menu.
//
// Digital zoom (PaneZoom): the wheel zooms the picture already drawn about
// the pointer, 1x to 8x; a drag of the primary button pans while zoomed (a
// press and release without motion stays a click); an inset in the corner
// shows the part shown. The zoom is the view's own and ends when the view is
// taken off the page (resetZoom()).
//
// Threads: setImage(), setLogo(), setNotice(), frameWidth(), image() and
// notice() may be called from any thread (decoder, render, playback, the
// session). They never draw: the picture is stored under _lock (the notice in
// an atomic) and a repaint is posted to the main thread, at most one
// outstanding at a time (repaintPending_), so a burst of pictures costs one
// paint. Everything else runs on the main thread.
#pragma once
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "app/pane_zoom.h"
#include "media/channel_view.h"
#include "session/channel_status.h"

class QPainter;

namespace vyx {

class Main_Dialog;

class VideoCIView : public QWidget, public ChannelView {
  Q_OBJECT

 public:
  // Counters for diagnostics: pictures given, repaints posted, paints done.
  struct Stats {
    std::uint64_t given = 0;
    std::uint64_t repaintsPosted = 0;
    std::uint64_t painted = 0;
  };

  explicit VideoCIView(QWidget* parent = nullptr);

  // Main thread, once, before any media thread sees the view.
  void init(int channel);
  int getChannel() const { return m_ch; }
  // The owning panel (main thread). Not QWidget::setParent: the widget parent
  // is the channel box, the panel is the one that lays the grid out.
  void setPanel(Main_Dialog* panel) { parent_ = panel; }
  Main_Dialog* panel() const { return parent_; }

  // ChannelView, any thread.
  void setImage(PictureRef picture) override;
  void setLogo() override;
  double frameWidth() const override { return width_.load(std::memory_order_relaxed); }
  // The notice is drawn centred over the picture (or the black pane).
  void setNotice(ChannelNotice notice) override;
  ChannelNotice notice() const;

  // The picture now shown (null in the logo state). Any thread.
  PictureRef image() const;
  Stats stats() const;

  // Main thread.
  void setKeepAspect(bool on);
  bool keepAspect() const { return keepAspect_; }
  const PaneZoom& zoom() const { return zoom_; }
  bool isZoomed() const { return zoom_.zoomed(); }
  // A red dot in the top-right corner while the channel is being recorded.
  void setRecording(bool on);
  bool isRecording() const { return recording_; }
  void resetZoom();
  // The DVR's status of the channel: badges in the bottom-left corner
  // (StatusBadges) and "No Video" over the pane while the DVR reports video
  // loss, when badges are shown.
  void setDvrStatus(const ChannelStatus& status);
  const ChannelStatus& dvrStatus() const { return dvrStatus_; }
  void setBadgesShown(bool on);
  bool badgesShown() const { return badgesShown_; }
  // The Stream Info lines (StreamInfo) in the top-right corner; none: hidden.
  void setStreamInfo(const QStringList& lines);
  const QStringList& streamInfo() const { return streamInfo_; }
  // The text over the pane: the notice, else "No Video" for the DVR's video
  // loss while badges are shown; empty when none.
  QString shownNotice() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void store(PictureRef picture);
  void postRepaint();
  void drawNotice(QPainter& painter) const;
  // Where the picture of `picture` size lies in the pane now.
  QRectF frameFor(const QSizeF& picture) const;
  QRectF currentFrame() const;
  void drawInset(QPainter& painter, const QRectF& frame) const;

  int m_ch = 0;
  Main_Dialog* parent_ = nullptr;

  mutable std::mutex _lock;  // guards _image
  PictureRef _image;
  std::atomic<bool> repaintPending_{false};
  std::atomic<double> width_{0.0};
  std::atomic<ChannelNotice> notice_{ChannelNotice::None};
  std::atomic<std::uint64_t> given_{0};
  std::atomic<std::uint64_t> posted_{0};
  std::atomic<std::uint64_t> painted_{0};

  // Main thread only.
  PaneZoom zoom_;
  bool recording_ = false;  // main thread only
  bool keepAspect_ = false;
  ChannelStatus dvrStatus_;
  bool badgesShown_ = true;
  QStringList streamInfo_;
  QPointF pressAt_, dragAt_;  // where the primary button went down, and the last drag position
  bool pressed_ = false, panning_ = false;
};

}  // namespace vyx
