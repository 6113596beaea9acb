#include "media/media_pipeline.h"

namespace vyx {

MediaPipeline::MediaPipeline(ViewPort& views, const StopToken& stop) : MediaPipeline(views, stop, Options{}) {}

MediaPipeline::MediaPipeline(ViewPort& views, const StopToken& stopToken, Options options)
    : stop(stopToken),
      streams(stats),
      depacketizer(streams, stats, options.depacketizer),
      renderer(pictures, views, stats, options.fontPath),
      decoders(streams, pictures, views, stop, stats, std::move(options.decoders)),
      renderThread(renderer, pictures, views, watchdog, stop) {}

void MediaPipeline::resetForSession() {
  depacketizer.reset();
  streams.reset();
  pictures.resetForSession();
}

}  // namespace vyx
