/*
 * Owns one named SessionThread per channel, each made in the constructor with a wake hook on its
 * own stream buffer and the configured nice value. startDecoderThreads() allocates a frame buffer
 * for each started channel and launches decoderTProc. That loop runs the decode step with short
 * waits, notifies the output pictures after each conversion and switches a long-silent pane to its
 * logo. Every channel's step shares one ChannelShares.
 */
#include "media/decoder_threads.h"

#include <cstdio>
#include <memory>
#include <new>
#include <span>

#include "common/log.h"
#include "media/codec_lock.h"
#include "media/decode_step.h"
#include "media/h264_decoder.h"
#include "media/rgb_converter.h"

namespace vyx {
namespace {

std::string threadName(int ch) {
  char name[16];
  // The value of ch % 100 keeps the formatted name within the 16-byte buffer.
  std::snprintf(name, sizeof name, "ch%02d-decode", ch % 100);  // 0..15: two digits
  return name;
}

}  // namespace

DecoderThreads::DecoderThreads(StreamBuffers& streams, OutputPictures& pictures, ViewPort& views,
                               const StopToken& stop, MediaStats& stats)
    : DecoderThreads(streams, pictures, views, stop, stats, Options{}) {}

DecoderThreads::DecoderThreads(StreamBuffers& streams, OutputPictures& pictures, ViewPort& views,
                               const StopToken& stop, MediaStats& stats, Options options)
    : streams_(streams), pictures_(pictures), views_(views), stop_(stop), stats_(stats),
      options_(std::move(options)) {
  // Overrides any caller-given shares so every channel is compared against the others of this
  // session.
  options_.decode.shares = &shares_;
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    auto t = std::make_unique<SessionThread>(threadName(ch));
    t->setWakeHook([this, ch] { streams_.channel(ch).wake(); });
    t->setNice(options_.nice);
    decoderThreads[static_cast<std::size_t>(ch)] = std::move(t);
  }
}

DecoderThreads::~DecoderThreads() {
  stopDecoderThreads();
}

bool DecoderThreads::running(int ch) const {
  return ch >= 0 && ch < kMaxChannels && decoderThreads[static_cast<std::size_t>(ch)]->isRunning();
}

bool DecoderThreads::startDecoderThreads(int count) {
  stopDecoderThreads();
  routeCodecLogs();
  if (count > kMaxChannels) count = kMaxChannels;
  try {
    for (int ch = 0; ch < count; ++ch) {
      const auto i = static_cast<std::size_t>(ch);
      // The stop at the top has released every buffer, so each start allocates afresh, and this
      // allocation may throw.
      if (!inputs_[i]) inputs_[i].reset(new std::uint8_t[kMaxFrameSize + H264Decoder::kInputPadding]);
      if (decoderThreads[i]->start([this, ch] { decoderTProc(ch); })) continue;
      stopDecoderThreads();
      return false;
    }
  } catch (const std::bad_alloc&) {
    stopDecoderThreads();
    throw;
  }
  return true;
}

void DecoderThreads::stopDecoderThreads() {
  VYX_LOG(Media, "stop Decodes begin");
  // Ask every thread first (which wakes it from its wait), then join in order.
  for (auto& t : decoderThreads) t->cancel();
  for (auto& t : decoderThreads) t->stop();
  // Buffers are freed only after every thread has been joined, so none is still in use.
  for (auto& b : inputs_) b.reset();
  VYX_LOG(Media, "stop Decodes end");
}

void DecoderThreads::waitForDecoderThreadToFinish(int ch) {
  if (ch >= 0 && ch < kMaxChannels) decoderThreads[static_cast<std::size_t>(ch)]->waitForFinish();
}

void DecoderThreads::decoderTProc(int ch) {
  VYX_LOG(Media, "decoderTProc() - %d", ch);
  OutputPicture& out = pictures_[ch];
  DecodeStep step(ch, streams_.channel(ch), out, stats_.ch[static_cast<std::size_t>(ch)], options_.clock,
                  options_.decode);
  // If the decoder cannot be opened, the thread ends at once and this channel shows nothing.
  if (!step.open()) return;
  const std::span<std::uint8_t> input(inputs_[static_cast<std::size_t>(ch)].get(), kMaxFrameSize);
  RgbConverter converter;
  const CancelToken& token = *currentCancelToken();

  while (!token.isCancelled()) {
    if (stop_.stopRequested()) {
      VYX_LOG(Media, "thx_index:%d, decoder thread Cancelled", ch);
      break;
    }
    switch (step.run(input, converter, options_.waitSlice, &token)) {
      case DecodeStep::Result::Converted:
        pictures_.notifyConverted();
        break;
      case DecodeStep::Result::NoFrame: {
        const std::int32_t now = options_.clock();
        const std::int32_t last = out.lastFrameTime();
        // A last time of 0 means no picture was ever shown, so the logo is not set. Resetting the
        // time repeats the action once per silence period: for example, last 100 and now 131 sets
        // the logo and then waits until 161 or later.
        if (last != 0 && now - last > kSilenceSeconds) {
          out.setLastFrameTime(now);
          views_.getView(ch)->setLogo();
          // A size of 0 × 0 marks the output as holding no picture.
          out.setCurSize(0, 0);
        }
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace vyx
