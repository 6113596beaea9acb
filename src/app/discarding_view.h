// DiscardingView: the channel view handed out for a channel number that has no
// pane (outside 0..15). It takes pictures and drops them, so a caller that
// asks for such a channel does nothing visible. Stateless, any thread.
#pragma once
#include "media/channel_view.h"

namespace vyx {

class DiscardingView final : public ChannelView {
 public:
  void setImage(PictureRef) override {}
  void setLogo() override {}
  double frameWidth() const override { return 0.0; }
};

}  // namespace vyx
