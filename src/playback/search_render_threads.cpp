/*
 * Runs the playback decode-and-draw threads. The constructor makes the worker threads once;
 * startSearchRenderThread gives the first threadCount of them an input buffer and a body; each
 * body, searchRenderProc, decodes one frame per visit of its channels. Thread w serves channels w,
 * w+count, w+2·count and so on. stopSearchRenderThread cancels and joins the threads, frees the
 * buffers and, if any thread was running, puts the logo on every view.
 */
#include "playback/search_render_threads.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <string>

#include "common/log.h"
#include "media/decode_step.h"
#include "media/rgb_converter.h"

namespace vyx {

SearchRenderThreads::SearchRenderThreads(MediaPipeline& media, ViewPort& views, const PlaybackState& play,
                                         int threads, SecondsClock clock)
    : media_(media),
      views_(views),
      play_(play),
      threads_(std::clamp(threads, 0, kMaxChannels)),
      clock_(std::move(clock)) {
  for (int w = 0; w < threads_; ++w) {
    workers_.push_back(std::make_unique<SessionThread>("search-render" + std::to_string(w)));
    // The hook calls wakeStoreWaiters, which releases the wait an idle body blocks in.
    workers_.back()->setWakeHook([this] { media_.streams.wakeStoreWaiters(); });
    workers_.back()->setNice(media_.decoders.options().nice);
  }
  // One buffer slot per worker, indexed by worker number; the buffers themselves are made at
  // start.
  inputs_.resize(workers_.size());
}

SearchRenderThreads::~SearchRenderThreads() {
  for (auto& w : workers_) w->stop();
}

int SearchRenderThreads::threadCount(int channelCount) const {
  // For example, with 4 threads, 16 channels give 4 threads, 2 channels give 2, and 0 channels
  // give 1 thread that serves channel 0.
  return threads_ == 0 ? 0 : std::max(1, std::min(threads_, channelCount));
}

bool SearchRenderThreads::startSearchRenderThread(int channelCount) {
  VYX_LOG(Media, "start SearchRenderThread");
  // Stopping first frees every buffer, so every started body gets a buffer made fresh below.
  stopSearchRenderThread();
  channelCount = std::min(channelCount, kMaxChannels);
  const int count = threadCount(channelCount);
  try {
    for (int w = 0; w < count; ++w) {
      const auto i = static_cast<std::size_t>(w);
      // The padding lies past the kInputBufferSize bytes that the body's span covers.
      if (!inputs_[i]) inputs_[i].reset(new std::uint8_t[kInputBufferSize + H264Decoder::kInputPadding]);
      if (workers_[i]->start([this, w, count, channelCount] { searchRenderProc(w, count, channelCount); }))
        continue;
      // A thread that fails to start takes down those already started.
      stopSearchRenderThread();
      return false;
    }
  } catch (const std::bad_alloc&) {
    stopSearchRenderThread();
    throw;
  }
  return true;
}

void SearchRenderThreads::cancelSearchRenderThread() {
  for (auto& w : workers_) w->cancel();
}

void SearchRenderThreads::stopSearchRenderThread() {
  VYX_LOG(Media, "###stop SearchRenderThread");
  bool ran = false;
  // isRunning is read before cancelling; it is called on every worker, because `|| ran` comes
  // after it.
  for (auto& w : workers_) ran = w->isRunning() || ran;
  cancelSearchRenderThread();
  for (auto& w : workers_) w->stop();
  for (auto& b : inputs_) b.reset();
  media_.watchdog.disarmAll();
  // With no thread running, as on the first start, the views are left as they are.
  if (!ran) return;
  for (int ch = 0; ch < kMaxChannels; ++ch) views_.getView(ch)->setLogo();
  media_.renderer.invalidate();
}

void SearchRenderThreads::searchRenderProc(int first, int step, int channelCount) {
  VYX_LOG(Media, "searchRenderProc");
  // The channels this thread visits, in turn; with none reported, channel 0.
  std::vector<int> channels;
  // For example, first 1, step 4 and 10 channels give channels 1, 5 and 9.
  for (int ch = first; ch < std::max(channelCount, 1); ch += step) channels.push_back(ch);
  std::vector<std::unique_ptr<DecodeStep>> steps;
  for (int ch : channels) {
    steps.push_back(std::make_unique<DecodeStep>(ch, media_.streams.channel(ch), media_.pictures[ch],
                                                 media_.stats.ch[static_cast<std::size_t>(ch)], clock_,
                                                 media_.decoders.options().decode));
    // This counts each decode step made, whether or not its decoder then opens.
    decodersMade_.fetch_add(1, std::memory_order_relaxed);
    // A decoder that cannot be opened: the channel's frames are read and
    // thrown away undecoded.
    steps.back()->open();
  }
  const std::span<std::uint8_t> input(inputs_[static_cast<std::size_t>(first)].get(), kInputBufferSize);
  RgbConverter converter;
  const CancelToken& token = *currentCancelToken();

  // One visit: one frame of the channel, if any. True when the channel had
  // something (a frame, or bytes still stored).
  const auto visit = [&](std::size_t i) {
    const int ch = channels[i];
    // A zero timeout keeps run from waiting; any idle wait happens once per round, at the end of
    // the loop.
    switch (steps[i]->run(input, converter, std::chrono::milliseconds(0), nullptr)) {
      case DecodeStep::Result::NoFrame:
        break;
      case DecodeStep::Result::Converted:
        if (play_.playing()) media_.renderer.render(ch);
        return true;
      default:
        return true;
    }
    if (play_.playing()) {
      OutputPicture& out = media_.pictures[ch];
      const std::int32_t now = clock_();
      const std::int32_t last = out.lastFrameTime();
      // A `last` of 0 means the channel never had a frame. With now 1000 and last 969, 31 > 30
      // shows the logo, and moving `last` to now repeats it only after 30 more silent seconds.
      if (last != 0 && now - last > kSilenceSeconds) {
        out.setLastFrameTime(now);
        views_.getView(ch)->setLogo();
      }
    }
    // A NoFrame visit still counts as busy while stored bytes remain, so the thread does not wait.
    return media_.streams.channel(ch).bytesInUse() > 0;
  };

  std::size_t next = 0;
  while (!token.isCancelled() && !media_.stop.stopRequested()) {
    // The store count is read before the round, and waitForStore compares it to this value.
    const std::uint64_t seen = media_.streams.storeCount();
    bool busy = false;
    // `|| busy` comes last, so every channel is visited. The start moves by one each round: with 3
    // channels, 0,1,2 then 1,2,0.
    for (std::size_t k = 0; k < channels.size(); ++k) busy = visit((next + k) % channels.size()) || busy;
    next = (next + 1) % channels.size();
    media_.watchdog.check();
    if (!busy) media_.streams.waitForStore(seen, kWaitSlice, token);
  }
  VYX_LOG(Media, "searchRenderThread Cancelled");
  // The decode steps are released on this thread before it ends.
  steps.clear();
  VYX_LOG(Media, "End searchRenderThread!!!\n");
}

}  // namespace vyx
