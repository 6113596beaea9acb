#include "probe_view.h"

#include <algorithm>

#include "test_pattern.h"

namespace vyx::probe {

namespace tp = vyx::testpattern;

namespace {

// The code strip is read from every picture. The channel colour averages a
// fifth of the picture, which costs several times the strip, and is the same
// in every picture of a channel: it is read from the first picture and then
// from one in kColourEvery.
constexpr std::uint64_t kColourEvery = 30;

// Both are read from every k-th row only, as a picture of about kReadRows
// rows (the stride steps over the rows left out): the pattern reads the same
// from a picture scaled to any size.
constexpr int kReadRows = 128;

tp::PatternReading readRows(const Picture& p, bool withColour) {
  const int k = std::max(1, p.height / kReadRows);
  return (withColour ? tp::readPattern : tp::readCodeStrip)(p.bits, p.width, p.height / k, p.stride * k,
                                                           tp::PixelLayout::Rgb32);
}

}  // namespace

void ProbeView::configure(int channel, int clipFrames, bool keepPicture, std::size_t logCapacity) {
  std::lock_guard lock(mutex_);
  channel_ = channel;
  keepPicture_ = keepPicture;
  logging_ = logCapacity > 0;
  summary_ = ViewSummary{};
  images_.store(0, std::memory_order_relaxed);
  sequence_ = FrameSequence(clipFrames);
  last_.reset();
  log_.clear();
  log_.reserve(logCapacity);
}

void ProbeView::setRecording(int fps, const std::atomic<std::int64_t>* nearSecond) {
  std::lock_guard lock(mutex_);
  recordingFps_ = fps;
  nearSecond_ = nearSecond;
}

void ProbeView::setImage(PictureRef picture) {
  if (!picture) return;
  // Read outside the lock: the picture is immutable once handed over.
  const bool withColour = images_.fetch_add(1, std::memory_order_relaxed) % kColourEvery == 0;
  const tp::PatternReading r = readRows(*picture, withColour);
  const FrameTimes& t = picture->times;

  std::lock_guard lock(mutex_);
  ViewSummary& s = summary_;
  if (recordingFps_ > 0 && nearSecond_) {
    const tp::RecordedTime rt = tp::recordedTime(r, recordingFps_, nearSecond_->load(std::memory_order_relaxed));
    if (rt.ok) {
      const std::int64_t pos = rt.second * recordingFps_ + rt.frame;
      ++s.recordedRead;
      if (s.firstRecorded < 0) s.firstRecorded = pos;
      s.lastRecorded = pos;
    }
  }
  if (s.pictures == 0) s.firstLabelledUs = t.labelled_us;
  ++s.pictures;
  s.lastLabelledUs = t.labelled_us;
  s.width = picture->width;
  s.height = picture->height;
  if (withColour) s.colourChannel = r.colourChannel;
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

void ProbeView::setNotice(ChannelNotice notice) {
  if (notice == ChannelNotice::None) return;
  std::lock_guard lock(mutex_);
  summary_.notice = notice;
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
