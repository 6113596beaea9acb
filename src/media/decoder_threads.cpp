#include "media/decoder_threads.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "common/log.h"
#include "media/codec_lock.h"
#include "media/h264_decoder.h"
#include "media/rgb_converter.h"
#include "media/thread_name.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace vyx {

DecoderThreads::DecoderThreads(StreamBuffers& streams, OutputPictures& pictures, ViewPort& views,
                               const std::atomic<int>& lastErrno, MediaStats& stats)
    : DecoderThreads(streams, pictures, views, lastErrno, stats, Options{}) {}

DecoderThreads::DecoderThreads(StreamBuffers& streams, OutputPictures& pictures, ViewPort& views,
                               const std::atomic<int>& lastErrno, MediaStats& stats, Options options)
    : streams_(streams),
      pictures_(pictures),
      views_(views),
      m_last_errno(lastErrno),
      stats_(stats),
      options_(std::move(options)) {}

DecoderThreads::~DecoderThreads() {
  stopDecoderThreads();
}

bool DecoderThreads::running(int ch) const {
  std::lock_guard lock(threadsMutex_);
  return ch >= 0 && ch < kMaxChannels && decoderThreads[static_cast<std::size_t>(ch)].joinable();
}

void DecoderThreads::startDecoderThreads(int count) {
  stopDecoderThreads();
  routeCodecLogs();
  if (count > kMaxChannels) count = kMaxChannels;
  std::lock_guard lock(threadsMutex_);
  for (int ch = 0; ch < count; ++ch) {
    bDecThxStop[static_cast<std::size_t>(ch)].store(false, std::memory_order_release);
    decoderThreads[static_cast<std::size_t>(ch)] = std::thread([this, ch] { decoderTProc(ch); });
  }
}

void DecoderThreads::stopDecoderThreads() {
  std::lock_guard lock(threadsMutex_);
  VYX_LOG(Media, "stop Decodes begin");
  // Ask every thread first and wake it from its wait, then join in order.
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    if (!decoderThreads[static_cast<std::size_t>(ch)].joinable()) continue;
    bDecThxStop[static_cast<std::size_t>(ch)].store(true, std::memory_order_release);
    streams_.channel(ch).wake();
  }
  for (std::thread& t : decoderThreads)
    if (t.joinable()) t.join();
  VYX_LOG(Media, "stop Decodes end");
}

void DecoderThreads::decoderTProc(int ch) {
  char name[16];
  std::snprintf(name, sizeof name, "ch%02d-decode", ch);
  setThreadName(name);
  VYX_LOG(Media, "decoderTProc() - %d", ch);

  const std::atomic<bool>& stop = bDecThxStop[static_cast<std::size_t>(ch)];
  ChannelStats& stats = stats_.ch[static_cast<std::size_t>(ch)];
  OutputPicture& out = pictures_[ch];
  H264Decoder decoder(ch, stats);
  if (!decoder.open()) return;

  out.setCurSize(0, 0);
  // The largest stored frame fits, plus the decoder's zeroed padding.
  std::unique_ptr<std::uint8_t[]> input(new std::uint8_t[kMaxFrameSize + H264Decoder::kInputPadding]);
  RgbConverter converter;
  _STREAM_MGR desc;
  desc.data = input.get();

  for (;;) {
    if (stop.load(std::memory_order_acquire)) break;
    if (m_last_errno.load(std::memory_order_acquire) < 0) {
      VYX_LOG(Media, "thx_index:%d, decoder thread Cancelled", ch);
      break;
    }
    desc.channel = ch;
    FrameTimes times;
    if (streams_.waitVideoData(desc, input.get(), kMaxFrameSize, &times, options_.waitSlice, &stop) < 0) {
      const std::int32_t now = options_.clock();
      const std::int32_t last = out.lastFrameTime();
      if (last != 0 && now - last > kSilenceSeconds) {
        out.setLastFrameTime(now);
        views_.getView(ch)->setLogo();
        out.setCurSize(0, 0);
      }
      desc.length = 0;
      continue;
    }
    std::memset(input.get() + desc.length, 0, H264Decoder::kInputPadding);
    if (decoder.decode(input.get(), desc.length) != H264Decoder::Result::Picture) continue;
    times.decoded_us = steadyMicros();

    if (decoder.width() != out.curWidth() || decoder.height() != out.curHeight())
      out.setCurSize(decoder.width(), decoder.height());

    if (!converter.convertInto(out, *decoder.picture(), times, stats)) continue;
    out.setLastFrameTime(options_.clock());
    stats.pictures_converted.fetch_add(1, std::memory_order_relaxed);
    pictures_.notifyConverted();
  }
}

}  // namespace vyx
