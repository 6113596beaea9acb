#include "media/media_pipeline.h"

namespace vyx {

MediaPipeline::MediaPipeline(ViewPort& views, const std::atomic<int>& lastErrno)
    : MediaPipeline(views, lastErrno, Options{}) {}

MediaPipeline::MediaPipeline(ViewPort& views, const std::atomic<int>& lastErrno, Options options)
    : streams(stats),
      depacketizer(streams, stats, options.depacketizer),
      renderer(pictures, views, stats, options.fontPath),
      decoders(streams, pictures, views, lastErrno, stats, std::move(options.decoders)),
      renderThread(renderer, pictures, views, lastErrno),
      views_(views) {}

void MediaPipeline::resetForSession() {
  depacketizer.reset();
  streams.reset();
  pictures.resetForSession();
  clearNotices();
}

void MediaPipeline::setNotice(int ch, ChannelNotice notice) {
  if (ch < 0 || ch >= kMaxChannels) return;
  views_.getView(ch)->setNotice(notice);
}

void MediaPipeline::clearNotices() {
  for (int ch = 0; ch < kMaxChannels; ++ch) views_.getView(ch)->setNotice(ChannelNotice::None);
}

}  // namespace vyx
