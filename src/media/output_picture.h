// One channel's output picture (outAVpict): the newest converted picture, in
// the 32-bit layout the views draw (QImage::Format_RGB32: B, G, R, 0xff bytes)
// at the picture's own size, rows of 4 x width bytes. The decoder converts
// straight into a buffer of the channel's PicturePool and publishes it here;
// the render step stamps the label on that same buffer and hands it to the
// view, so a picture is converted once and never copied on its way to the
// screen. Buffers are allocated at the channel's first conversion (a panel
// whose DVR has four channels never pays for the other twelve) and follow
// the picture's size.
//
// Threads and lock: the channel's decoder thread (or the playback thread)
// converts through convertInto(), outside the lock into a buffer nobody else
// holds (or, under the lock, over a newest picture nobody holds), and
// publishes under mutex_; the render step works on the newest
// picture through withLatest() under mutex_. cur_width/cur_height,
// m_lastFrameTime and the sequence are atomics: written under mutex_ (sizes,
// sequence) or by the decoder thread (m_lastFrameTime), and peeked at without
// the lock by the render thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "media/channel_view.h"
#include "media/picture_pool.h"

namespace vyx {

class OutputPicture {
 public:
  // cur_width/cur_height before the first decoder thread starts.
  static constexpr int kWidth = 1920;
  static constexpr int kHeight = 1080;

  OutputPicture() = default;
  OutputPicture(const OutputPicture&) = delete;
  OutputPicture& operator=(const OutputPicture&) = delete;

  // Decoder side. Takes a width x height buffer nobody else holds and calls
  // convert(bits, stride) -> bool on it without the lock; when it returns
  // true the buffer becomes the newest picture with `times` (read after the
  // call), and the sequence grows by one. When no idle buffer of that size is
  // left but nobody holds the newest picture any more (no view shows it),
  // the conversion writes over it in place under the lock, so a channel whose
  // view keeps nothing needs one buffer. False without calling convert when
  // every buffer is still held (by the view, the painter, the newest
  // picture): the caller drops this picture.
  template <class F>
  bool convertInto(int width, int height, const FrameTimes& times, F&& convert) {
    PicturePool::Lease lease;
    {
      std::lock_guard lock(mutex_);
      if (!pool_.acquireIdle(width, height, lease)) {
        if (latest_ && latest_->width == width && latest_->height == height &&
            PicturePool::heldOnlyByPoolAnd(latest_)) {
          if (!convert(const_cast<std::uint8_t*>(latest_->bits), latest_->stride)) return false;
          latestPicture_->times = times;
          latestPicture_->sequence = 0;
          sequence_.fetch_add(1, std::memory_order_release);
          return true;
        }
        if (!pool_.acquire(width, height, lease)) return false;
      }
    }
    if (!convert(lease.bits, lease.picture->stride)) return false;
    std::lock_guard lock(mutex_);
    lease.picture->times = times;
    latestPicture_ = lease.picture;
    latest_ = std::move(lease.ref);
    sequence_.fetch_add(1, std::memory_order_release);
    return true;
  }

  // Render side. Under the lock, calls f(Picture& newest, const PictureRef&
  // newestRef, std::uint64_t sequence, PicturePool& pool) when a picture is
  // shown (cur size positive and something converted); returns false
  // without calling otherwise. The newest picture may be written (label,
  // sequence, stamps) until its reference is handed to a view; `pool` gives
  // buffers of the same channel for a copy.
  template <class F>
  bool withLatest(F&& f) {
    std::lock_guard lock(mutex_);
    if (!shownLocked()) return false;
    f(*latestPicture_, latest_, sequence_.load(std::memory_order_relaxed), pool_);
    return true;
  }

  // Under the lock, calls read(bits, stride, width, height, sequence, times)
  // with the newest picture; false without calling when none is shown.
  template <class F>
  bool read(F&& reader) const {
    std::lock_guard lock(mutex_);
    if (!shownLocked()) return false;
    reader(static_cast<const std::uint8_t*>(latest_->bits), latest_->stride, latest_->width, latest_->height,
           sequence_.load(std::memory_order_relaxed), latest_->times);
    return true;
  }

  // cur_width/cur_height: the size the decoder reports; 0 = none. 1920 x 1080
  // after construction, 0 when a decoder thread starts and after a silence.
  void setCurSize(int width, int height);
  int curWidth() const { return cur_width.load(std::memory_order_acquire); }
  int curHeight() const { return cur_height.load(std::memory_order_acquire); }

  // Conversions so far; the render step redraws when it changes.
  std::uint64_t sequence() const { return sequence_.load(std::memory_order_acquire); }

  // m_lastFrameTime: whole seconds of the last conversion; 0 = never.
  std::int32_t lastFrameTime() const { return m_lastFrameTime.load(std::memory_order_acquire); }
  void setLastFrameTime(std::int32_t t) { m_lastFrameTime.store(t, std::memory_order_release); }

  // Test view of a pixel of the newest picture (R, G, B at x, y), under the
  // lock; false outside it or before the first conversion.
  bool pixel(int x, int y, std::uint8_t rgb[3]) const;
  // Buffers the channel's pool made so far, and the pixel bytes it holds.
  int buffersMade() const;
  std::size_t bytesHeld() const;

 private:
  bool shownLocked() const {
    return latest_ && cur_width.load(std::memory_order_relaxed) > 0 &&
           cur_height.load(std::memory_order_relaxed) > 0;
  }

  mutable std::mutex mutex_;
  PicturePool pool_;
  Picture* latestPicture_ = nullptr;  // the newest conversion, writable by the render step
  PictureRef latest_;
  std::atomic<std::uint64_t> sequence_{0};
  std::atomic<int> cur_width{kWidth};
  std::atomic<int> cur_height{kHeight};
  std::atomic<std::int32_t> m_lastFrameTime{0};
};

}  // namespace vyx
