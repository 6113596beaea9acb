// The panel of a playback (or live) session without a window: an export's
// own session, and the probe's. It keeps what the session reports (status
// texts, connection states, play states, the calendar's answers) so the
// owner's thread can wait for them. Pictures go nowhere: a subclass that
// wants them (the probe's panes) gives views of its own by overriding
// getView() and getSelectChannel().
//
// Threads: the PlaybackPanelPort calls come from any session thread; waits
// and reads from the owner's thread; wake() from any thread (a cancel). One
// mutex guards everything, one condition variable signals any change.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "playback/playback_control.h"

namespace vyx {

class HeadlessPanel : public PlaybackPanelPort {
 public:
  HeadlessPanel();
  ~HeadlessPanel() override;

  ChannelView* getView(int channel) override;
  int getSelectChannel() const override { return -1; }
  void showStatus(const std::string& text) override;
  void showConnState(ConnState state) override;
  void alterEntrySetupButton() override {}
  void onLogDate(std::uint32_t dayMask) override;
  void onTimeLine(std::int64_t dlsBegin, std::int64_t dlsEnd) override;
  void onPlayState(int code) override;

  struct Dls {
    std::int64_t begin = 0, end = 0;
  };
  // What the session has reported so far.
  struct State {
    bool connected = false;  // Connected was reached at least once
    bool ended = false;      // Idle was reported: the teardown has finished
    int playState = 0;
    std::optional<std::uint32_t> dayMask;  // the last calendar answers
    std::optional<Dls> dls;
  };

  // Forgets the calendar's answers; call before asking.
  void clearCalendar();
  // Waits until `ready` holds (checked under the panel's lock), the session
  // has ended, wake() was called, or the time passed. True when `ready` held.
  bool waitFor(const std::function<bool(const State&)>& ready, std::chrono::milliseconds limit);
  void wake();
  // The calendar's answers, or nothing when none came in time (or the
  // session ended first).
  std::optional<std::uint32_t> waitForLogDate(std::chrono::milliseconds limit);
  std::optional<Dls> waitForTimeLine(std::chrono::milliseconds limit);
  bool waitForPlayState(int code, std::chrono::milliseconds limit);
  bool waitForEnd(std::chrono::milliseconds limit);

  State state() const;
  bool reachedConnected() const { return state().connected; }
  bool ended() const { return state().ended; }
  std::string lastStatus() const;
  std::vector<std::string> statusHistory() const;

 private:
  class Sink;
  std::unique_ptr<Sink> sink_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::uint64_t wakes_ = 0;
  State state_;
  std::vector<std::string> statuses_;
};

}  // namespace vyx
