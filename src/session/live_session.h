// The live session of one viewer panel: the session driver, the receive loop,
// the keep-alive loop and the queue of requests from the main thread, on top
// of the session core (DvrSession) and the media pipeline (MediaPipeline).
// The panel, the probe and the tests drive it through LiveSessionControl and
// hear from it through their PanelPort.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>

#include "common/settings.h"
#include "media/frame_taps.h"
#include "media/media_stats.h"
#include "session/panel_port.h"
#include "session/session_control.h"
#include "session/session_end.h"
#include "sites/ddns_lookup.h"
#include "sites/dns_resolver.h"

namespace vyx {

struct LiveSessionOptions {
  // Name resolution and DDNS; tests point both at loopback fakes.
  DnsConfig dns = DnsConfig::fromSettings();
  DdnsConfig ddns = DdnsConfig::fromSettings();
  // Longest wait for one reply of the handshake on channel 0.
  std::chrono::milliseconds replyWait{settings::kReplyWaitMs};
};

// Counters for the probe, the benchmark and the tests; any thread.
struct LiveSessionCounters {
  std::array<std::uint64_t, 16> keepAlivesSent{};
  // The longest time between two keep-alives on one channel (KeepAliveLoop).
  std::chrono::microseconds keepAliveLongestInterval{0};
  std::uint64_t sessionsStarted = 0;
};

class LiveSession final : public LiveSessionControl {
 public:
  // `panel` must outlive the session.
  explicit LiveSession(PanelPort& panel, LiveSessionOptions options = {});
  ~LiveSession() override;  // ends the session and waits for its threads

  void start(const ConnectParams& params) override;
  void stop() override;
  void stopAndWait() override;
  void requestLiveTransfer(int channel, bool video) override;
  void requestPtz(int channel, int command, int value) override;
  bool channelConnected(int channel) const override;
  LoginInfo loginInfo() const override;
  std::int32_t dvrTime(int channel) const override;
  std::string dvrAddress() const override;

  // The session's end text once it has ended ("Disconnected" or the reason).
  std::string endText() const;
  // How the last session ended (reason None before the first end).
  SessionEnd end() const override;
  // No session thread is running (the teardown has finished).
  bool idle() const;
  LiveSessionCounters counters() const;
  const MediaStats& mediaStats() const;
  // Per-channel frame sinks (recording); see media/frame_taps.h.
  FrameTaps& frameTaps();
  FrameTaps* recordingTaps() override { return &frameTaps(); }
  const MediaStats* streamStats() const override { return &mediaStats(); }
  ChannelStatus channelStatus(int channel) const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vyx
