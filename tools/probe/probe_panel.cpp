/*
 * Logs each status text under the Probe tag, then hands it to HeadlessPanel.
 */
#include "probe_panel.h"

#include "common/log.h"

namespace vyx::probe {

void ProbePanel::showStatus(const std::string& text) {
  VYX_LOG(Probe, "status: %s", text.c_str());
  HeadlessPanel::showStatus(text);
}

}  // namespace vyx::probe
