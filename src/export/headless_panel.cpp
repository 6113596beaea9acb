/*
 * Records everything a windowless session reports into one State struct and a status history under
 * a single mutex, notifying waiters after each change. waitFor is the one blocking call: it ends
 * when the predicate holds, the session reaches Idle, wake() bumps the counter, or the limit
 * passes; the waitFor helpers wrap it with fixed predicates. state() hands out a copy, so callers
 * read a consistent snapshot without holding the lock.
 */
#include "export/headless_panel.h"

namespace vyx {

// Takes the session's pictures and drops them.
class HeadlessPanel::Sink final : public ChannelView {
 public:
  void setImage(PictureRef) override {}
  void setLogo() override {}
  double frameWidth() const override { return 0.0; }
};

HeadlessPanel::HeadlessPanel() : sink_(std::make_unique<Sink>()) {}
HeadlessPanel::~HeadlessPanel() = default;

ChannelView* HeadlessPanel::getView(int) {
  return sink_.get();
}

void HeadlessPanel::showStatus(const std::string& text) {
  std::lock_guard lock(mutex_);
  // Every text is appended, so the history grows for the panel's whole life.
  statuses_.push_back(text);
}

void HeadlessPanel::showConnState(ConnState state) {
  {
    std::lock_guard lock(mutex_);
    if (state == ConnState::Connected) state_.connected = true;
    if (state == ConnState::Idle) state_.ended = true;
  }
  cv_.notify_all();
}

void HeadlessPanel::onLogDate(std::uint32_t dayMask) {
  {
    std::lock_guard lock(mutex_);
    state_.dayMask = dayMask;
  }
  cv_.notify_all();
}

void HeadlessPanel::onTimeLine(std::int64_t dlsBegin, std::int64_t dlsEnd) {
  {
    std::lock_guard lock(mutex_);
    state_.dls = Dls{dlsBegin, dlsEnd};
  }
  cv_.notify_all();
}

void HeadlessPanel::onPlayState(int code) {
  {
    std::lock_guard lock(mutex_);
    state_.playState = code;
  }
  cv_.notify_all();
}

void HeadlessPanel::clearCalendar() {
  std::lock_guard lock(mutex_);
  state_.dayMask.reset();
  state_.dls.reset();
}

bool HeadlessPanel::waitFor(const std::function<bool(const State&)>& ready, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  const std::uint64_t wakes = wakes_;
  cv_.wait_for(lock, limit, [&] { return ready(state_) || state_.ended || wakes_ != wakes; });
  // Rechecked after waking, so an end, a wake() or a timeout gives false unless ready also holds.
  return ready(state_);
}

void HeadlessPanel::wake() {
  {
    std::lock_guard lock(mutex_);
    ++wakes_;
  }
  cv_.notify_all();
}

std::optional<std::uint32_t> HeadlessPanel::waitForLogDate(std::chrono::milliseconds limit) {
  std::optional<std::uint32_t> mask;
  // The predicate copies the answer while the lock is held, so the value returned is the one that
  // ended the wait; nothing is returned on timeout.
  waitFor([&](const State& s) { return (mask = s.dayMask).has_value(); }, limit);
  return mask;
}

std::optional<HeadlessPanel::Dls> HeadlessPanel::waitForTimeLine(std::chrono::milliseconds limit) {
  std::optional<Dls> dls;
  waitFor([&](const State& s) { return (dls = s.dls).has_value(); }, limit);
  return dls;
}

bool HeadlessPanel::waitForPlayState(int code, std::chrono::milliseconds limit) {
  return waitFor([code](const State& s) { return s.playState == code; }, limit);
}

bool HeadlessPanel::waitForEnd(std::chrono::milliseconds limit) {
  return waitFor([](const State& s) { return s.ended; }, limit);
}

HeadlessPanel::State HeadlessPanel::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::string HeadlessPanel::lastStatus() const {
  std::lock_guard lock(mutex_);
  // Empty when no status came yet.
  return statuses_.empty() ? std::string() : statuses_.back();
}

std::vector<std::string> HeadlessPanel::statusHistory() const {
  std::lock_guard lock(mutex_);
  return statuses_;
}

}  // namespace vyx
