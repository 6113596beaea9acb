// The sixteen headless panes of the probe as the media threads see them: a
// ViewPort with no selected channel, so every label is white. Usable on its
// own under a MediaPipeline, or inside the probe's panel.
//
// Threads: configure() before the session starts, on the owner's thread;
// getView()/getSelectChannel() from media threads; the views follow their
// own contract.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>

#include "media/channel_view.h"
#include "probe_view.h"

namespace vyx::probe {

class ProbeViews final : public ViewPort {
 public:
  static constexpr int kChannels = 16;

  ProbeViews();
  // See ProbeView::configure; channel i's view shows channel i.
  void configure(int clipFrames, bool keepPictures, std::size_t logCapacity);

  // Playback: every view reads recorded times (ProbeView::setRecording).
  void setRecording(int fps, const std::atomic<std::int64_t>* nearSecond);

  ChannelView* getView(int channel) override;
  int getSelectChannel() const override { return -1; }

  ProbeView& view(int channel) { return views_[static_cast<std::size_t>(channel)]; }
  const ProbeView& view(int channel) const { return views_[static_cast<std::size_t>(channel)]; }

 private:
  std::array<ProbeView, kChannels> views_;
};

}  // namespace vyx::probe
