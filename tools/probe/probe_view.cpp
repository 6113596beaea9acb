#include "probe_view.h"

#include "test_pattern.h"

namespace vyx::probe {

namespace tp = vyx::testpattern;

void ProbeView::configure(int channel, int clipFrames, bool keepPicture, std::size_t logCapacity) {
  std::lock_guard lock(mutex_);
  channel_ = channel;
  keepPicture_ = keepPicture;
  logging_ = logCapacity > 0;
  summary_ = ViewSummary{};
  sequence_ = FrameSequence(clipFrames);
  last_.reset();
  log_.clear();
  log_.reserve(logCapacity);
}

void ProbeView::setImage(PictureRef picture) {
  if (!picture) return;
  // Read outside the lock: the picture is immutable once handed over.
  const tp::PatternReading r = tp::readPattern(picture->bits, picture->width, picture->height,
                                               picture->stride, tp::PixelLayout::Rgb32);
  const FrameTimes& t = picture->times;

  std::lock_guard lock(mutex_);
  ViewSummary& s = summary_;
  if (s.pictures == 0) s.firstLabelledUs = t.labelled_us;
  ++s.pictures;
  s.lastLabelledUs = t.labelled_us;
  s.width = picture->width;
  s.height = picture->height;
  s.colourChannel = r.colourChannel;
  if (t.received_us > 0) s.pipelineUsSum += t.labelled_us - t.received_us;
  if (r.ok) {
    ++s.patternRead;
    s.channelRead = r.channel;
    if (r.channel != channel_) ++s.otherChannel;
    sequence_.add(r.frameIndex);
  } else {
    ++s.unreadable;
  }
  if (logging_) log_.push_back({r.ok ? r.frameIndex : -1, picture->sequence, t});
  if (keepPicture_) last_ = std::move(picture);
}

void ProbeView::setLogo() {
  std::lock_guard lock(mutex_);
  ++summary_.logos;
}

ViewSummary ProbeView::summary() const {
  std::lock_guard lock(mutex_);
  ViewSummary s = summary_;
  s.firstFrame = sequence_.first();
  s.lastFrame = sequence_.last();
  s.framesMissing = sequence_.missing();
  s.outOfOrder = sequence_.outOfOrder();
  return s;
}

PictureRef ProbeView::lastPicture() const {
  std::lock_guard lock(mutex_);
  return last_;
}

std::vector<PictureRecord> ProbeView::pictureLog() const {
  std::lock_guard lock(mutex_);
  return log_;
}

}  // namespace vyx::probe
