#include "playback/search_render_threads.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/log.h"
#include "media/h264_decoder.h"
#include "media/rgb_converter.h"

namespace vyx {

SearchRenderThreads::SearchRenderThreads(MediaPipeline& media, ViewPort& views, const PlaybackState& play,
                                         const std::atomic<int>& lastErrno, int threads, SecondsClock clock)
    : media_(media),
      views_(views),
      play_(play),
      m_last_errno(lastErrno),
      threads_(std::clamp(threads, 0, kMaxChannels)),
      clock_(std::move(clock)) {
  for (int w = 0; w < threads_; ++w) {
    workers_.push_back(std::make_unique<SessionThread>("search-render" + std::to_string(w)));
    workers_.back()->setWakeHook([this] { media_.streams.wakeStoreWaiters(); });
  }
}

SearchRenderThreads::~SearchRenderThreads() {
  for (auto& w : workers_) w->stop();
}

int SearchRenderThreads::threadCount(int channelCount) const {
  return threads_ == 0 ? 0 : std::max(1, std::min(threads_, channelCount));
}

void SearchRenderThreads::startSearchRenderThread(int channelCount) {
  VYX_LOG(Media, "start SearchRenderThread");
  stopSearchRenderThread();
  channelCount = std::min(channelCount, kMaxChannels);
  const int count = threadCount(channelCount);
  for (int w = 0; w < count; ++w)
    workers_[static_cast<std::size_t>(w)]->start(
        [this, w, count, channelCount] { searchRenderProc(w, count, channelCount); });
}

void SearchRenderThreads::cancelSearchRenderThread() {
  for (auto& w : workers_) w->cancel();
}

void SearchRenderThreads::stopSearchRenderThread() {
  VYX_LOG(Media, "###stop SearchRenderThread");
  bool ran = false;
  for (auto& w : workers_) ran = w->isRunning() || ran;
  cancelSearchRenderThread();
  for (auto& w : workers_) w->stop();
  if (!ran) return;
  for (int ch = 0; ch < kMaxChannels; ++ch) views_.getView(ch)->setLogo();
  media_.renderer.invalidate();
}

void SearchRenderThreads::searchRenderProc(int first, int step, int channelCount) {
  VYX_LOG(Media, "searchRenderProc");
  // The channels this thread visits, in turn; with none reported, channel 0.
  std::vector<int> channels;
  for (int ch = first; ch < std::max(channelCount, 1); ch += step) channels.push_back(ch);
  std::vector<std::unique_ptr<H264Decoder>> decoders;
  for (int ch : channels) {
    decoders.push_back(std::make_unique<H264Decoder>(ch, media_.stats.ch[static_cast<std::size_t>(ch)]));
    decodersMade_.fetch_add(1, std::memory_order_relaxed);
    // A decoder that cannot be opened: the channel's frames are read and
    // thrown away undecoded.
    decoders.back()->open();
    media_.pictures[ch].setCurSize(0, 0);
  }
  std::unique_ptr<std::uint8_t[]> input(new std::uint8_t[kInputBufferSize + H264Decoder::kInputPadding]);
  RgbConverter converter;
  _STREAM_MGR desc;
  desc.data = input.get();
  const CancelToken& token = *currentCancelToken();

  // One visit: one frame of the channel, if any. True when the channel had
  // something (a frame, or bytes still stored).
  const auto visit = [&](std::size_t i) {
    const int ch = channels[i];
    OutputPicture& out = media_.pictures[ch];
    ChannelStats& stats = media_.stats.ch[static_cast<std::size_t>(ch)];
    desc.channel = ch;
    FrameTimes times;
    if (media_.streams.getVideoData(desc, input.get(), kInputBufferSize, &times) < 0) {
      if (play_.playing()) {
        const std::int32_t now = clock_();
        const std::int32_t last = out.lastFrameTime();
        if (last != 0 && now - last > kSilenceSeconds) {
          out.setLastFrameTime(now);
          views_.getView(ch)->setLogo();
        }
      }
      return media_.streams.channel(ch).bytesInUse() > 0;
    }
    H264Decoder& decoder = *decoders[i];
    if (!decoder.isOpen()) return true;
    std::memset(input.get() + desc.length, 0, H264Decoder::kInputPadding);
    if (decoder.decode(input.get(), desc.length) != H264Decoder::Result::Picture) return true;
    times.decoded_us = steadyMicros();
    if (decoder.width() != out.curWidth() || decoder.height() != out.curHeight())
      out.setCurSize(decoder.width(), decoder.height());
    // Converted once, straight into the 32-bit picture the view draws, as the
    // live decoders do.
    if (!converter.convertInto(out, *decoder.picture(), times, stats)) return true;
    // The picture's time is set before it is counted, so whoever sees the
    // count also sees the time the silence is measured from.
    out.setLastFrameTime(clock_());
    stats.pictures_converted.fetch_add(1, std::memory_order_release);
    if (play_.playing()) media_.renderer.render(ch);
    return true;
  };

  std::size_t next = 0;
  while (!token.isCancelled() && m_last_errno.load(std::memory_order_acquire) >= 0) {
    const std::uint64_t seen = media_.streams.storeCount();
    bool busy = false;
    for (std::size_t k = 0; k < channels.size(); ++k) busy = visit((next + k) % channels.size()) || busy;
    next = (next + 1) % channels.size();
    if (!busy) media_.streams.waitForStore(seen, kWaitSlice, token);
  }
  VYX_LOG(Media, "searchRenderThread Cancelled");
  decoders.clear();
  VYX_LOG(Media, "End searchRenderThread!!!\n");
}

}  // namespace vyx
