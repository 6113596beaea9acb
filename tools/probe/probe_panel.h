// The probe's panel: the panel port of a live or playback session without a
// window. It records the status texts, connection states, play states and
// calendar answers the session reports, and lets the probe's main thread wait
// for them and for the end of the session.
//
// Threads: the PanelPort calls come from any session thread; the rest from
// the probe's main thread. mutex_ guards the status fields; cv_ signals a
// change of state.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

#include "probe_views.h"
#include "playback/playback_control.h"

namespace vyx::probe {

class ProbePanel final : public PlaybackPanelPort {
 public:
  ProbeViews& views() { return views_; }

  ChannelView* getView(int channel) override { return views_.getView(channel); }
  int getSelectChannel() const override { return views_.getSelectChannel(); }
  void showStatus(const std::string& text) override;
  void showConnState(ConnState state) override;
  void alterEntrySetupButton() override {}
  void onLogDate(std::uint32_t dayMask) override;
  void onTimeLine(std::int64_t dlsBegin, std::int64_t dlsEnd) override;
  void onPlayState(int code) override;

  struct Dls {
    std::int64_t begin = 0, end = 0;
  };
  // Forgets the calendar answers; call before asking, then wait for the answer
  // (empty when none came in time).
  void clearCalendar();
  std::optional<std::uint32_t> waitForLogDate(std::chrono::milliseconds timeout);
  std::optional<Dls> waitForTimeLine(std::chrono::milliseconds timeout);
  bool waitForPlayState(int code, std::chrono::milliseconds timeout);

  // The session reached Connected at least once.
  bool reachedConnected() const;
  // Idle was reported: the session's teardown has finished.
  bool ended() const;
  // Waits until Idle was reported or the time passed; true when it ended.
  bool waitForEnd(std::chrono::milliseconds timeout);
  std::string lastStatus() const;
  std::vector<std::string> statusHistory() const;

 private:
  ProbeViews views_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool connected_ = false;
  bool ended_ = false;
  std::vector<std::string> statuses_;
  std::optional<std::uint32_t> dayMask_;
  std::optional<Dls> dls_;
  int playState_ = 0;
};

}  // namespace vyx::probe
