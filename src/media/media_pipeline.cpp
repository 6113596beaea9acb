/*
 * Builds every media member in declaration order and routes channel notices from two sources into
 * the views. The session sends notices through setNotice and the frozen watchdog through
 * showFrozen. notices_ records what each view shows, so neither source overwrites the other's
 * notice.
 */
#include "media/media_pipeline.h"

namespace vyx {

MediaPipeline::MediaPipeline(ViewPort& views, const StopToken& stop) : MediaPipeline(views, stop, Options{}) {}

MediaPipeline::MediaPipeline(ViewPort& views, const StopToken& stopToken, Options options)
    : stop(stopToken),
      watchdog(stats, std::move(options.watchdogClock)),
      streams(stats),
      depacketizer(streams, stats, options.depacketizer),
      renderer(pictures, views, stats, options.fontPath),
      decoders(streams, pictures, views, stop, stats, std::move(options.decoders)),
      renderThread(renderer, pictures, views, watchdog, stop),
      views_(views),
      frozenNotice_(options.frozenNotice) {
  notices_.fill(ChannelNotice::None);
  // The hook is set in the body, after noticeMutex_ and notices_ exist. It runs with the
  // watchdog's lock held, so the lock order is always the watchdog's first, then noticeMutex_.
  watchdog.setOnChange([this](int ch, bool frozen) { showFrozen(ch, frozen); });
}

void MediaPipeline::resetForSession() {
  depacketizer.reset();
  streams.reset();
  pictures.resetForSession();
  clearNotices();
}

void MediaPipeline::setNotice(int ch, ChannelNotice notice) {
  if (ch < 0 || ch >= kMaxChannels) return;
  {
    std::lock_guard lock(noticeMutex_);
    notices_[static_cast<std::size_t>(ch)] = notice;
    views_.getView(ch)->setNotice(notice);
  }
  // Outside noticeMutex_: the watchdog calls showFrozen() with its own lock held.
  if (notice == ChannelNotice::ConnectionFailed) watchdog.disarm(ch);
}

void MediaPipeline::showFrozen(int ch, bool frozen) {
  std::lock_guard lock(noticeMutex_);
  ChannelNotice& shown = notices_[static_cast<std::size_t>(ch)];
  // A flag only replaces None, and a clearing only removes this pipeline's own frozen notice; a
  // channel showing ConnectionFailed ignores both.
  if (shown != (frozen ? ChannelNotice::None : frozenNotice_)) return;
  shown = frozen ? frozenNotice_ : ChannelNotice::None;
  views_.getView(ch)->setNotice(shown);
}

void MediaPipeline::clearNotices() {
  for (int ch = 0; ch < kMaxChannels; ++ch) setNotice(ch, ChannelNotice::None);
}

}  // namespace vyx
