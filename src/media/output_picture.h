// One channel's output picture (outAVpict): packed RGB24 of the largest
// supported size, 1920 x 1080 with rows of 5,760 bytes, filled with 0x80
// (mid grey). Allocated once, at the channel's first conversion (a panel
// whose DVR has four channels never pays for the other twelve), and kept. Every converted picture is written
// into its top-left corner with that line size, whatever its own width.
//
// Threads and lock: the channel's decoder thread (or the playback thread)
// converts into it through convertInto(); the render step reads it through
// read(). Both hold mutex_ for their whole run, so a picture is never read
// half written. cur_width/cur_height, m_lastFrameTime and the sequence are
// atomics: written under mutex_ (sizes, sequence) or by the decoder thread
// (m_lastFrameTime), and peeked at without the lock by the render thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "media/channel_view.h"

namespace vyx {

class OutputPicture {
 public:
  static constexpr int kWidth = 1920;
  static constexpr int kHeight = 1080;
  static constexpr int kLineSize = kWidth * 3;  // 5,760

  OutputPicture();
  ~OutputPicture();
  OutputPicture(const OutputPicture&) = delete;
  OutputPicture& operator=(const OutputPicture&) = delete;

  // Decoder side. Under the lock, calls convert(bits, lineSize) -> bool; when
  // it returns true the picture now holds width x height pixels with `times`,
  // and the sequence grows by one.
  template <class F>
  bool convertInto(int width, int height, const FrameTimes& times, F&& convert) {
    std::lock_guard lock(mutex_);
    if (!bits_ && !allocateLocked()) return false;
    if (!convert(bits_, kLineSize)) return false;
    picWidth_ = width;
    picHeight_ = height;
    times_ = times;
    sequence_.fetch_add(1, std::memory_order_release);
    return true;
  }

  // Render side. Under the lock, calls read(bits, lineSize, width, height,
  // sequence, times) with the size of the last converted picture; returns
  // false without calling when no picture is shown (cur size not positive or
  // nothing converted yet).
  template <class F>
  bool read(F&& reader) const {
    std::lock_guard lock(mutex_);
    if (!bits_ || cur_width.load(std::memory_order_relaxed) <= 0 ||
        cur_height.load(std::memory_order_relaxed) <= 0 || picWidth_ <= 0 || picHeight_ <= 0)
      return false;
    reader(static_cast<const std::uint8_t*>(bits_), kLineSize, picWidth_, picHeight_,
           sequence_.load(std::memory_order_relaxed), times_);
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

  // Test view of a pixel (R, G, B at x, y), under the lock; 0x80 grey before
  // the first conversion.
  void pixel(int x, int y, std::uint8_t rgb[3]) const;

 private:
  bool allocateLocked();

  mutable std::mutex mutex_;
  std::uint8_t* bits_ = nullptr;  // kLineSize * kHeight (+ padding), av_malloc'ed; null until first use
  int picWidth_ = 0, picHeight_ = 0;
  FrameTimes times_;
  std::atomic<std::uint64_t> sequence_{0};
  std::atomic<int> cur_width{kWidth};
  std::atomic<int> cur_height{kHeight};
  std::atomic<std::int32_t> m_lastFrameTime{0};
};

}  // namespace vyx
