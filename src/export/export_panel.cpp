/*
 * Keeps what a windowless playback session reports (connection state, play state, calendar
 * answers, the newest status text) under one mutex, and notifies a condition variable after each
 * change so a thread blocked in waitFor rechecks its predicate. Pictures go to one shared sink
 * that drops them. A wait also ends when the session reaches Idle or when wake() bumps a counter.
 */
#include "export/export_panel.h"

namespace vyx {

// Takes the session's pictures and drops them: an export shows nothing.
class ExportPanel::Sink final : public ChannelView {
 public:
  void setImage(PictureRef) override {}
  void setLogo() override {}
  double frameWidth() const override { return 0.0; }
};

ExportPanel::ExportPanel() : sink_(std::make_unique<Sink>()) {}
ExportPanel::~ExportPanel() = default;

ChannelView* ExportPanel::getView(int) {
  return sink_.get();
}

void ExportPanel::showStatus(const std::string& text) {
  std::lock_guard lock(mutex_);
  // Only the newest text is kept; each call overwrites it.
  status_ = text;
}

void ExportPanel::showConnState(ConnState state) {
  {
    std::lock_guard lock(mutex_);
    if (state == ConnState::Connected) connected_ = true;
    if (state == ConnState::Idle) ended_ = true;
  }
  // Notified after the lock is released, so a woken waiter can take it at once.
  cv_.notify_all();
}

void ExportPanel::onLogDate(std::uint32_t dayMask) {
  {
    std::lock_guard lock(mutex_);
    dayMask_ = dayMask;
  }
  cv_.notify_all();
}

void ExportPanel::onTimeLine(std::int64_t dlsBegin, std::int64_t dlsEnd) {
  {
    std::lock_guard lock(mutex_);
    dls_ = Dls{dlsBegin, dlsEnd};
  }
  cv_.notify_all();
}

void ExportPanel::onPlayState(int code) {
  {
    std::lock_guard lock(mutex_);
    playState_ = code;
  }
  cv_.notify_all();
}

void ExportPanel::clearCalendar() {
  std::lock_guard lock(mutex_);
  dayMask_.reset();
  dls_.reset();
}

bool ExportPanel::waitFor(const std::function<bool(const ExportPanel&)>& ready, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // A wake() after this snapshot changes the counter and ends the wait even when ready is false.
  const std::uint64_t wakes = wakes_;
  cv_.wait_for(lock, limit, [&] { return ready(*this) || ended_ || wakes_ != wakes; });
  return ready(*this);
}

void ExportPanel::wake() {
  {
    std::lock_guard lock(mutex_);
    ++wakes_;
  }
  cv_.notify_all();
}

std::string ExportPanel::lastStatus() const {
  std::lock_guard lock(mutex_);
  return status_;
}

bool ExportPanel::isEnded() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

}  // namespace vyx
