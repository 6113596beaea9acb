// The probe's panel: the headless panel of a live or playback session
// (HeadlessPanel: status texts, connection and play states, the calendar's
// answers, and waits for them) with the probe's sixteen panes, which take
// the pictures; status texts also go to the log.
//
// Threads: as HeadlessPanel; the views follow their own contract.
#pragma once
#include <string>

#include "export/headless_panel.h"
#include "probe_views.h"

namespace vyx::probe {

class ProbePanel final : public HeadlessPanel {
 public:
  ProbeViews& views() { return views_; }

  ChannelView* getView(int channel) override { return views_.getView(channel); }
  int getSelectChannel() const override { return views_.getSelectChannel(); }
  void showStatus(const std::string& text) override;

 private:
  ProbeViews views_;
};

}  // namespace vyx::probe
