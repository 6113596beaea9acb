#include "probe_panel.h"

#include "common/log.h"

namespace vyx::probe {

void ProbePanel::showStatus(const std::string& text) {
  VYX_LOG(Probe, "status: %s", text.c_str());
  std::lock_guard lock(mutex_);
  statuses_.push_back(text);
}

void ProbePanel::showConnState(ConnState state) {
  {
    std::lock_guard lock(mutex_);
    if (state == ConnState::Connected) connected_ = true;
    if (state == ConnState::Idle) ended_ = true;
  }
  cv_.notify_all();
}

bool ProbePanel::reachedConnected() const {
  std::lock_guard lock(mutex_);
  return connected_;
}

bool ProbePanel::ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

bool ProbePanel::waitForEnd(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, timeout, [this] { return ended_; });
}

std::string ProbePanel::lastStatus() const {
  std::lock_guard lock(mutex_);
  return statuses_.empty() ? std::string() : statuses_.back();
}

std::vector<std::string> ProbePanel::statusHistory() const {
  std::lock_guard lock(mutex_);
  return statuses_;
}

}  // namespace vyx::probe
