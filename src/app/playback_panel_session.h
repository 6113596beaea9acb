// PlaybackPanelSession: a playback session seen through the viewer panel's
// LiveSessionControl, so the inherited Connect, Disconnect, window close and
// Remote Setup of Main_Dialog drive it unchanged. A playback panel asks for
// no live video and moves no camera: those two requests do nothing. The DVR
// time of a channel is its playback time.
#pragma once
#include <memory>

#include "playback/playback_control.h"
#include "session/session_control.h"

namespace vyx {

class PlaybackPanelSession final : public LiveSessionControl {
 public:
  explicit PlaybackPanelSession(std::unique_ptr<PlaybackSessionControl> session)
      : session_(std::move(session)) {}

  PlaybackSessionControl& playback() const { return *session_; }

  void start(const ConnectParams& params) override { session_->start(params); }
  void stop() override { session_->stop(); }
  void stopAndWait() override { session_->stopAndWait(); }
  SessionEnd end() const override { return session_->end(); }
  void requestLiveTransfer(int, bool) override {}
  void requestPtz(int, int, int) override {}
  bool channelConnected(int channel) const override { return session_->channelConnected(channel); }
  LoginInfo loginInfo() const override { return session_->loginInfo(); }
  std::int32_t dvrTime(int channel) const override { return session_->playbackTime(channel); }
  std::string dvrAddress() const override { return session_->dvrAddress(); }
  const MediaStats* streamStats() const override { return session_->streamStats(); }
  ChannelStatus channelStatus(int channel) const override { return session_->channelStatus(channel); }

 private:
  std::unique_ptr<PlaybackSessionControl> session_;
};

}  // namespace vyx
