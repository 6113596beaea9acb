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

void ProbePanel::onLogDate(std::uint32_t dayMask) {
  {
    std::lock_guard lock(mutex_);
    dayMask_ = dayMask;
  }
  cv_.notify_all();
}

void ProbePanel::onTimeLine(std::int64_t dlsBegin, std::int64_t dlsEnd) {
  {
    std::lock_guard lock(mutex_);
    dls_ = Dls{dlsBegin, dlsEnd};
  }
  cv_.notify_all();
}

void ProbePanel::onPlayState(int code) {
  {
    std::lock_guard lock(mutex_);
    playState_ = code;
  }
  cv_.notify_all();
}

void ProbePanel::clearCalendar() {
  std::lock_guard lock(mutex_);
  dayMask_.reset();
  dls_.reset();
}

std::optional<std::uint32_t> ProbePanel::waitForLogDate(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  cv_.wait_for(lock, timeout, [this] { return dayMask_.has_value() || ended_; });
  return dayMask_;
}

std::optional<ProbePanel::Dls> ProbePanel::waitForTimeLine(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  cv_.wait_for(lock, timeout, [this] { return dls_.has_value() || ended_; });
  return dls_;
}

bool ProbePanel::waitForPlayState(int code, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, timeout, [&] { return playState_ == code || ended_; }) && playState_ == code;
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
