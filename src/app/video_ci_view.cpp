#include "app/video_ci_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <utility>

#include "app/main_dialog.h"
#include "app/status_badges.h"
#include "app/stream_info.h"

namespace vyx {

VideoCIView::VideoCIView(QWidget* parent) : QWidget(parent) {
  // The paint covers the whole pane (picture or black): Qt need not clear it.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void VideoCIView::init(int channel) {
  m_ch = channel;
}

void VideoCIView::setImage(PictureRef picture) {
  given_.fetch_add(1, std::memory_order_relaxed);
  store(std::move(picture));
}

void VideoCIView::setLogo() {
  store(nullptr);
}

void VideoCIView::setNotice(ChannelNotice notice) {
  if (notice_.exchange(notice, std::memory_order_relaxed) != notice) postRepaint();
}

ChannelNotice VideoCIView::notice() const {
  return notice_.load(std::memory_order_relaxed);
}

void VideoCIView::store(PictureRef picture) {
  PictureRef old;
  {
    std::lock_guard lock(_lock);
    old = std::exchange(_image, std::move(picture));
  }
  // `old` is let go here, outside the lock: the producer may get its buffer back.
  postRepaint();
}

void VideoCIView::postRepaint() {
  if (repaintPending_.exchange(true, std::memory_order_acq_rel)) return;  // one already on its way
  posted_.fetch_add(1, std::memory_order_relaxed);
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the paint, so a picture stored from now on posts again.
        repaintPending_.store(false, std::memory_order_release);
        update();
      },
      Qt::QueuedConnection);
}

PictureRef VideoCIView::image() const {
  std::lock_guard lock(_lock);
  return _image;
}

VideoCIView::Stats VideoCIView::stats() const {
  return {given_.load(std::memory_order_relaxed), posted_.load(std::memory_order_relaxed),
          painted_.load(std::memory_order_relaxed)};
}

namespace {

bool drawable(const PictureRef& p) {
  return p && p->bits && p->width > 0 && p->height > 0 && p->stride >= p->width * 4 && p->stride % 4 == 0;
}

}  // namespace

void VideoCIView::paintEvent(QPaintEvent*) {
  // Holding the reference keeps the producer from reusing the buffer while we draw.
  const PictureRef picture = image();
  QPainter painter(this);
  if (!drawable(picture)) {
    painter.fillRect(rect(), Qt::black);
  } else {
    // Wraps the pixels without copying them; the QImage lives only for this paint.
    const QImage frame(picture->bits, picture->width, picture->height, picture->stride, QImage::Format_RGB32);
    const QRectF target = frameFor(QSizeF(frame.size()));
    if (target != QRectF(rect())) painter.fillRect(rect(), Qt::black);  // the bars
    painter.drawImage(target, frame, zoom_.sourceRect(QSizeF(frame.size())));
    if (zoom_.zoomed()) drawInset(painter, target);
  }
  drawNotice(painter);
  if (badgesShown_) StatusBadges::paint(painter, rect(), dvrStatus_);
  // The recording mark: a red dot with a dark rim, readable on any picture.
  const qreal d = std::clamp(std::min(width(), height()) / 16.0, 8.0, 18.0);
  if (recording_) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 0, 0, 160), 1.5));
    painter.setBrush(QColor(230, 20, 20));
    painter.drawEllipse(QRectF(width() - d - 6.0, 6.0, d, d));
    painter.restore();
  }
  StreamInfo::paint(painter, rect(), recording_ ? static_cast<int>(d) + 10 : 5, streamInfo_);
  painted_.fetch_add(1, std::memory_order_relaxed);
}

void VideoCIView::setDvrStatus(const ChannelStatus& status) {
  if (dvrStatus_ == status) return;
  dvrStatus_ = status;
  update();
}

void VideoCIView::setBadgesShown(bool on) {
  if (badgesShown_ == on) return;
  badgesShown_ = on;
  update();
}

void VideoCIView::setStreamInfo(const QStringList& lines) {
  if (streamInfo_ == lines) return;
  streamInfo_ = lines;
  update();
}

QString VideoCIView::shownNotice() const {
  const QString text = QString::fromUtf8(channelNoticeText(notice()));
  if (!text.isEmpty() || !badgesShown_ || !dvrStatus_.videoLoss) return text;
  return QString::fromUtf8(channelNoticeText(ChannelNotice::NoVideo));
}

void VideoCIView::setRecording(bool on) {
  if (recording_ == on) return;
  recording_ = on;
  update();
}

// The notice centred on the pane, white on a dark box, so it reads on any
// picture; its size follows the pane's, within bounds.
void VideoCIView::drawNotice(QPainter& painter) const {
  const QString text = shownNotice();
  if (text.isEmpty()) return;
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(std::clamp(height() / 12, 10, 28));
  painter.setFont(font);
  const QFontMetrics metrics(font);
  const int pad = metrics.height() / 3;
  QRect box = metrics.boundingRect(text).adjusted(-2 * pad, -pad, 2 * pad, pad);
  box.moveCenter(rect().center());
  painter.fillRect(box, QColor(0, 0, 0, 190));
  painter.setPen(Qt::white);
  painter.drawText(box, Qt::AlignCenter, text);
}

// The whole picture's outline with the part shown inside it, light on a
// dark veil so it reads on any picture.
void VideoCIView::drawInset(QPainter& painter, const QRectF& frame) const {
  const PaneZoom::Inset inset = zoom_.inset(frame);
  if (inset.whole.isEmpty()) return;
  painter.fillRect(inset.whole, QColor(0, 0, 0, 110));
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor(255, 255, 255, 200), 1.0));
  painter.drawRect(inset.whole);
  painter.setPen(QPen(QColor(255, 220, 0), 1.0));
  painter.drawRect(inset.part);
}

QRectF VideoCIView::frameFor(const QSizeF& picture) const {
  return PaneZoom::frameRect(QSizeF(size()), picture, keepAspect_);
}

QRectF VideoCIView::currentFrame() const {
  const PictureRef picture = image();
  return frameFor(drawable(picture) ? QSizeF(picture->width, picture->height) : QSizeF());
}

void VideoCIView::setKeepAspect(bool on) {
  if (on == keepAspect_) return;
  keepAspect_ = on;
  update();
}

void VideoCIView::resetZoom() {
  panning_ = false;
  unsetCursor();
  if (!zoom_.zoomed()) return;
  zoom_.reset();
  update();
}

void VideoCIView::resizeEvent(QResizeEvent* event) {
  width_.store(static_cast<double>(width()), std::memory_order_relaxed);
  QWidget::resizeEvent(event);
}

// Only the primary button selects and toggles; other buttons are left to
// the widgets behind the pane.
void VideoCIView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  if (parent_) parent_->setSelectChannel(m_ch);
  pressed_ = true;
  panning_ = false;
  pressAt_ = dragAt_ = event->position();
  event->accept();
}

// A drag pans only while zoomed, and only once the pointer has left the
// press by the platform's drag distance: a click stays a click.
void VideoCIView::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_ || !(event->buttons() & Qt::LeftButton) || !zoom_.zoomed()) {
    event->ignore();
    return;
  }
  const QPointF at = event->position();
  if (!panning_ && (at - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
    panning_ = true;
    setCursor(Qt::ClosedHandCursor);
  }
  if (panning_) {
    zoom_.panBy(at - dragAt_, currentFrame());
    dragAt_ = at;
    update();
  }
  event->accept();
}

void VideoCIView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  pressed_ = false;
  if (panning_) {
    panning_ = false;
    unsetCursor();
  }
  event->accept();
}

void VideoCIView::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  if (delta == 0 || !drawable(image())) {
    event->ignore();
    return;
  }
  zoom_.zoomAt(event->position(), currentFrame(), PaneZoom::wheelFactor(delta));
  update();
  event->accept();
}

// The secondary button neither selects nor toggles: it only asks for the menu.
void VideoCIView::contextMenuEvent(QContextMenuEvent* event) {
  if (!parent_) {
    event->ignore();
    return;
  }
  parent_->showPaneMenu(m_ch, event->globalPos());
  event->accept();
}

// Qt reports the second press of a double click here instead of as a press.
void VideoCIView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  pressed_ = false;  // the pane moves to another layout: no drag from here
  if (parent_) parent_->toggleSingleChannel(m_ch);
}

}  // namespace vyx
