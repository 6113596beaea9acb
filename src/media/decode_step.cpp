/*
 * Runs one frame of a channel through fetch, catch-up, decoding and RGB conversion, and reports
 * the outcome as a Result. Once a picture has been shown since open(), a late frame may be dropped
 * in one of three ways: by jumping to the newest stored key frame, by skipping a non-reference
 * frame, or by dropping the rest of its group until a key frame. A channel behind in the shared
 * counts gets a longer grace before that last drop. A converted picture renews the output's frame
 * time and updates the shared counts and the stats.
 */
#include "media/decode_step.h"

#include <cstring>

#include "media/frame_kind.h"

namespace vyx {

DecodeStep::DecodeStep(int channel, StreamBuffer& stream, OutputPicture& out, ChannelStats& stats,
                       SecondsClock clock, Options options)
    : channel_(channel), stream_(stream), out_(out), stats_(stats), clock_(std::move(clock)),
      options_(std::move(options)), decoder_(channel, stats) {}

bool DecodeStep::open() {
  out_.setCurSize(0, 0);
  // Clears both flags so that no key-frame wait carries over and the first frames after open are
  // never judged late.
  shownSinceOpen_ = false;
  skippingToKey_ = false;
  return decoder_.open();
}

DecodeStep::Result DecodeStep::run(std::span<std::uint8_t> input, RgbConverter& converter,
                                   std::chrono::milliseconds wait, const CancelToken* stop) {
  _STREAM_MGR desc;
  desc.channel = channel_;
  desc.data = input.data();
  FrameTimes times;
  const int got = wait.count() > 0 ? stream_.waitVideoData(desc, input.data(), input.size(), &times, wait, stop)
                                   : stream_.getVideoData(desc, input.data(), input.size(), &times);
  if (got < 0) return Result::NoFrame;
  // The frame has already left the buffer, so a closed decoder still consumes it.
  if (!decoder_.isOpen()) return Result::Dropped;  // thrown away undecoded

  const CatchUp& c = options_.catchUp;
  bool late = false;
  if (c.enabled && shownSinceOpen_) {
    const FrameKind kind = frameKind(ByteView(input.data(), static_cast<std::size_t>(desc.length)));
    const auto dropped = [this](std::size_t n) {
      stats_.late_drops.fetch_add(n, std::memory_order_relaxed);
      return Result::Dropped;
    };
    if (skippingToKey_) {
      if (!kind.key) return dropped(1);
      skippingToKey_ = false;
    }
    const auto us = [](std::chrono::milliseconds m) {
      return std::chrono::duration_cast<std::chrono::microseconds>(m).count();
    };
    // A frame without a receipt stamp gets age 0 and is never late.
    const std::int64_t age = times.received_us > 0 ? options_.nowMicros() - times.received_us : 0;
    late = age > us(c.lateAfter);
    if (late) {
      if (c.jumpToKey) {
        // This frame and every one up to the newest key frame; that one is
        // the next read.
        if (const std::size_t n = stream_.dropToNewestKeyFrame(); n > 0) {
          decoder_.flush();
          return dropped(n + 1);
        }
      }
      if (!kind.key && c.skipNonReference && !kind.reference) return dropped(1);
      // The owed limit applies only when it exceeds the normal one and the channel is behind. For
      // example, with 200 ms and 400 ms limits, a behind channel at 300 ms keeps decoding while
      // the others drop.
      const bool owed = options_.shares && c.owedDropGopAfter > c.dropGopAfter && options_.shares->behind(channel_);
      // A late key frame never starts a skip: decoding can restart at it.
      if (!kind.key && age > us(owed ? c.owedDropGopAfter : c.dropGopAfter)) {
        skippingToKey_ = true;
        decoder_.flush();
        return dropped(1);
      }
    }
    // Set on every checked frame, so fast decoding ends as soon as a frame arrives on time.
    decoder_.setFastDecode(late && c.fastDecode);
  }
  if (options_.beforeDecode) options_.beforeDecode();

  // The decoder reads up to kInputPadding bytes past the frame, so those bytes are zeroed. This is
  // why the input buffer must have that much room beyond its span.
  std::memset(input.data() + desc.length, 0, H264Decoder::kInputPadding);
  switch (decoder_.decode(input.data(), desc.length)) {
    case H264Decoder::Result::Picture:
      break;
    case H264Decoder::Result::Skipped:
      return Result::Dropped;
    default:
      return Result::NoPicture;
  }
  times.decoded_us = steadyMicros();
  if (decoder_.width() != out_.curWidth() || decoder_.height() != out_.curHeight())
    out_.setCurSize(decoder_.width(), decoder_.height());
  // The frame is still decoded first, so later frames keep their references even when this picture
  // is not shown.
  if (late && c.hideLate && stream_.framesStored() > 0) {
    // A newer frame is waiting: this picture would be replaced at once.
    stats_.late_not_shown.fetch_add(1, std::memory_order_relaxed);
    return Result::NoPicture;
  }
  if (!converter.convertInto(out_, *decoder_.picture(), times, stats_)) return Result::NoPicture;
  stats_.picture_width.store(decoder_.width(), std::memory_order_relaxed);
  stats_.picture_height.store(decoder_.height(), std::memory_order_relaxed);
  // The picture's time is set before it is counted, so whoever sees the
  // count also sees the time a silence is measured from.
  out_.setLastFrameTime(clock_());
  shownSinceOpen_ = true;
  if (options_.shares) options_.shares->countShown(channel_);
  stats_.pictures_converted.fetch_add(1, std::memory_order_release);
  return Result::Converted;
}

}  // namespace vyx
