// One decode step: what a decoding thread does with one stored frame of a
// channel, the same for the live decoder threads (one channel each) and the
// playback decode-and-draw threads (several channels each). It takes the
// channel's next frame out of its stream buffer, decodes it (H264Decoder),
// converts the picture straight into the channel's output picture, 32-bit as
// the views draw it (RgbConverter), stamps m_lastFrameTime and counts. What
// happens around it differs and stays with the threads: the live decoders
// wake the render thread, the playback threads draw at once while playing;
// each has its own silence rule.
//
// A channel that falls behind catches up to the newest picture it can show
// (CatchUp): lateness is the time from a frame's receipt (its received_us
// stamp) to the start of its decoding. Not before the first picture since
// open(): the frames a start (or a playback Go) asked for are where the
// channel begins, and a slow start of the thread must not skip them.
//
// Threads: an instance belongs to the one thread that decodes its channel;
// it is not locked. The stream buffer, the output picture and the counters
// have their own contracts.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>

#include "common/cancel.h"
#include "media/catch_up.h"
#include "media/channel_shares.h"
#include "media/h264_decoder.h"
#include "media/media_clock.h"
#include "media/media_stats.h"
#include "media/output_picture.h"
#include "media/rgb_converter.h"
#include "media/stream_buffer.h"

namespace vyx {

struct DecodeStepOptions {
  CatchUp catchUp = CatchUp::fromEnvironment();
  // The session's channels' shares of the pictures shown, for catching up
  // fairly (none: this channel alone counts). Outlives the step.
  ChannelShares* shares = nullptr;
  // Seams for tests: the clock lateness is measured with, and a call made
  // just before every decode (where a test can make the decoder slow).
  std::function<std::int64_t()> nowMicros = steadyMicros;
  std::function<void()> beforeDecode;
};

class DecodeStep {
 public:
  using Options = DecodeStepOptions;

  DecodeStep(int channel, StreamBuffer& stream, OutputPicture& out, ChannelStats& stats, SecondsClock clock,
             Options options = {});
  DecodeStep(const DecodeStep&) = delete;
  DecodeStep& operator=(const DecodeStep&) = delete;

  // Opens the decoder (logging the step that failed) and sets the output
  // picture's size to none (cur_width/cur_height 0).
  bool open();
  bool isOpen() const { return decoder_.isOpen(); }

  enum class Result {
    NoFrame,    // nothing delivered by the stream buffer
    Dropped,    // a frame was taken and not decoded (no decoder, key-frame wait, catching up)
    NoPicture,  // decoded without a picture: rejected, not converted (catching up), or the size has no conversion
    Converted,  // the output picture holds the frame's picture; m_lastFrameTime renewed
  };

  // Takes the next frame into `input` (its capacity; H264Decoder::kInputPadding
  // more bytes must follow it), waiting up to `wait` for one to be stored
  // (0: no wait) or until *stop is cancelled and the stream woken, then
  // decodes and converts it with `converter`.
  Result run(std::span<std::uint8_t> input, RgbConverter& converter, std::chrono::milliseconds wait,
             const CancelToken* stop);

 private:
  const int channel_;
  StreamBuffer& stream_;
  OutputPicture& out_;
  ChannelStats& stats_;
  SecondsClock clock_;
  Options options_;
  H264Decoder decoder_;
  bool skippingToKey_ = false;  // the rest of a group of pictures is being dropped
  bool shownSinceOpen_ = false;  // a picture was converted since open()
};

}  // namespace vyx
