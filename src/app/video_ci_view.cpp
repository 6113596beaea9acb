#include "app/video_ci_view.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <utility>

#include "app/main_dialog.h"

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

void VideoCIView::paintEvent(QPaintEvent*) {
  // Holding the reference keeps the producer from reusing the buffer while we draw.
  const PictureRef picture = image();
  QPainter painter(this);
  if (!picture || !picture->bits || picture->width <= 0 || picture->height <= 0 ||
      picture->stride < picture->width * 4 || picture->stride % 4 != 0) {
    painter.fillRect(rect(), Qt::black);
  } else {
    // Wraps the pixels without copying them; the QImage lives only for this paint.
    const QImage frame(picture->bits, picture->width, picture->height, picture->stride, QImage::Format_RGB32);
    painter.drawImage(QRectF(rect()), frame, QRectF(frame.rect()));
  }
  drawNotice(painter);
  painted_.fetch_add(1, std::memory_order_relaxed);
}

// The notice centred on the pane, white on a dark box, so it reads on any
// picture; its size follows the pane's, within bounds.
void VideoCIView::drawNotice(QPainter& painter) const {
  const QString text = QString::fromUtf8(channelNoticeText(notice()));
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
  event->accept();
}

// Qt reports the second press of a double click here instead of as a press.
void VideoCIView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  if (parent_) parent_->toggleSingleChannel(m_ch);
}

}  // namespace vyx
