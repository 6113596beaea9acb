#include "probe_views.h"

namespace vyx::probe {

ProbeViews::ProbeViews() {
  configure(0, false, 0);
}

void ProbeViews::configure(int clipFrames, bool keepPictures, std::size_t logCapacity) {
  for (int ch = 0; ch < kChannels; ++ch) view(ch).configure(ch, clipFrames, keepPictures, logCapacity);
}

void ProbeViews::setRecording(int fps, const std::atomic<std::int64_t>* nearSecond) {
  for (ProbeView& v : views_) v.setRecording(fps, nearSecond);
}

ChannelView* ProbeViews::getView(int channel) {
  // The media threads only ask for 0..15; anything else gets the first pane
  // rather than a null pointer.
  if (channel < 0 || channel >= kChannels) channel = 0;
  return &view(channel);
}

}  // namespace vyx::probe
