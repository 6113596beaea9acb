// A PlaybackPanelPort that records every report (status texts, connection
// states, play states, calendar answers) and lets a test wait for them; its
// views are the recording FakeViews. Any thread may report; mutex_ guards
// the records.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "fake_views.h"
#include "playback/playback_control.h"

namespace vyx::test {

class RecordingPlaybackPanel : public PlaybackPanelPort {
 public:
  struct TimeLine {
    std::int64_t begin = 0, end = 0;
  };

  ChannelView* getView(int channel) override { return views.getView(channel); }
  int getSelectChannel() const override { return -1; }
  void showStatus(const std::string& text) override { record([&] { statuses_.push_back(text); }); }
  void showConnState(ConnState state) override { record([&] { states_.push_back(state); }); }
  void alterEntrySetupButton() override {}
  void onLogDate(std::uint32_t dayMask) override { record([&] { dayMasks_.push_back(dayMask); }); }
  void onTimeLine(std::int64_t b, std::int64_t e) override { record([&] { timeLines_.push_back({b, e}); }); }
  void onPlayState(int code) override { record([&] { playStates_.push_back(code); }); }

  std::vector<std::string> statuses() const { return copy(statuses_); }
  std::vector<ConnState> states() const { return copy(states_); }
  std::vector<std::uint32_t> dayMasks() const { return copy(dayMasks_); }
  std::vector<TimeLine> timeLines() const { return copy(timeLines_); }
  std::vector<int> playStates() const { return copy(playStates_); }

 private:
  // Waits until `pred` (called under the lock, so it reads the fields, not
  // the getters) holds, or the limit passed.
  bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, pred);
  }
 public:
  bool waitForState(ConnState s, std::chrono::milliseconds limit) {
    return waitFor([&] { return contains(states_, s); }, limit);
  }
  bool waitForPlayState(int code, std::chrono::milliseconds limit) {
    return waitFor([&] { return contains(playStates_, code); }, limit);
  }

  FakeViewPort views;

 private:
  template <class F>
  void record(F&& f) {
    {
      std::lock_guard lock(mutex_);
      f();
    }
    changed_.notify_all();
  }
  template <class T>
  std::vector<T> copy(const std::vector<T>& v) const {
    std::lock_guard lock(mutex_);
    return v;
  }
  template <class T>
  static bool contains(const std::vector<T>& v, const T& x) {
    for (const T& e : v)
      if (e == x) return true;
    return false;
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> statuses_;
  std::vector<ConnState> states_;
  std::vector<std::uint32_t> dayMasks_;
  std::vector<TimeLine> timeLines_;
  std::vector<int> playStates_;
};

}  // namespace vyx::test
