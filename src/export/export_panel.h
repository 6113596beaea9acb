// The panel of an export's own playback session: no window. Pictures the
// session draws are dropped; the connection states, play states and the
// calendar's answers are kept so the export's thread can wait for them.
//
// Threads: the PlaybackPanelPort calls come from any session thread; the
// waits and reads from the export's thread; wake() from any thread (a
// cancel). One mutex guards everything, one condition variable signals any
// change.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "playback/playback_control.h"

namespace vyx {

class ExportPanel final : public PlaybackPanelPort {
 public:
  ExportPanel();
  ~ExportPanel() override;

  ChannelView* getView(int channel) override;
  int getSelectChannel() const override { return 0; }
  void showStatus(const std::string& text) override;
  void showConnState(ConnState state) override;
  void alterEntrySetupButton() override {}
  void onLogDate(std::uint32_t dayMask) override;
  void onTimeLine(std::int64_t dlsBegin, std::int64_t dlsEnd) override;
  void onPlayState(int code) override;

  struct Dls {
    std::int64_t begin = 0, end = 0;
  };
  // Forget the calendar's answers; call before asking.
  void clearCalendar();

  // Waits until `ready` holds (checked under the panel's lock with the
  // panel as it is), the session has ended, wake() was called, or the time
  // passed. True when `ready` held.
  bool waitFor(const std::function<bool(const ExportPanel&)>& ready, std::chrono::milliseconds limit);
  void wake();

  // Read inside waitFor's predicate or under no lock from the export thread.
  bool connected() const { return connected_; }
  bool ended() const { return ended_; }
  int playState() const { return playState_; }
  const std::optional<std::uint32_t>& dayMask() const { return dayMask_; }
  const std::optional<Dls>& dls() const { return dls_; }
  std::string lastStatus() const;
  bool isEnded() const;

 private:
  class Sink;
  std::unique_ptr<Sink> sink_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::uint64_t wakes_ = 0;
  bool connected_ = false, ended_ = false;
  int playState_ = 0;
  std::optional<std::uint32_t> dayMask_;
  std::optional<Dls> dls_;
  std::string status_;
};

}  // namespace vyx
