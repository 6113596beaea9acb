// OfflinePlaybackSession: the playback session of a client built without the
// playback protocol. Every Connect ends at once with "Connection Failed"; the
// panel goes back to idle. No threads; reports go through the panel port.
#pragma once
#include "playback/playback_control.h"

namespace vyx {

class OfflinePlaybackSession final : public PlaybackSessionControl {
 public:
  explicit OfflinePlaybackSession(PlaybackPanelPort& panel) : panel_(panel) {}

  void start(const ConnectParams& params) override;
  void stop() override {}  // start() has already reported its end
  void stopAndWait() override {}
  void searchTransfer(int, std::int64_t, std::uint32_t) override {}
  int currPlaySpeed() const override { return 0; }
  void logDate(std::int64_t) override {}
  void logTimeLine(std::int64_t) override {}
  std::int32_t playbackTime(int) const override { return 0; }
  void setPlaybackTime(int, std::int32_t) override {}
  bool channelConnected(int) const override { return false; }
  LoginInfo loginInfo() const override { return {}; }
  std::string dvrAddress() const override { return {}; }

 private:
  PlaybackPanelPort& panel_;
};

}  // namespace vyx
