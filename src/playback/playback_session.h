// The playback session of one playback panel: the search driver, the search
// receive loop, the search send loop (keep-alive), the queue of requests from
// the main thread and the decode-and-draw threads, on top of the session core
// (DvrSession) and the media pipeline (MediaPipeline). The playback panel, the
// probe and the tests drive it through PlaybackSessionControl and hear from it
// through their PlaybackPanelPort.
//
// Every PlaybackSessionControl call returns at once: searchTransfer(),
// logDate() and logTimeLine() update the play state on the calling thread and
// queue their request; the session's "search-req" thread sends the queued
// requests on channel 0 in order, with the same bytes as a direct send.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "common/settings.h"
#include "media/frame_taps.h"
#include "media/media_stats.h"
#include "playback/playback_control.h"
#include "session/session_end.h"
#include "sites/ddns_lookup.h"
#include "sites/dns_resolver.h"

namespace vyx {

struct PlaybackSessionOptions {
  // Name resolution and DDNS; tests point both at loopback fakes.
  DnsConfig dns = DnsConfig::fromSettings();
  DdnsConfig ddns = DdnsConfig::fromSettings();
  // Threads that decode and draw; each serves the channels ch % threads ==
  // its index, visiting them in turn. 0: one per processor, at most the
  // session's channel count.
  int decodeThreads = 0;
  // False: no decode-and-draw thread and no decoder; frames go from the
  // receive loop to the frame taps only (an export) and the panel's views
  // are given no picture; the receive loop gathers (kNoDecodeGather).
  bool decode = true;
  // Longest wait for one reply of a channel's handshake.
  std::chrono::milliseconds replyWait{settings::kReplyWaitMs};
};

// Counters for the probe, the benchmark and the tests; any thread.
struct PlaybackSessionCounters {
  std::array<std::uint64_t, 16> keepAlivesSent{};
  // Pictures handed to the channel's view (not counted while stopped or
  // paused, when pictures are converted but not drawn).
  std::array<std::uint64_t, 16> picturesDrawn{};
  std::uint64_t searchTransfersSent = 0;  // ASK_SEARCHTRANSFER requests sent
  std::uint64_t sessionsStarted = 0;
  std::uint64_t decodersMade = 0;  // H.264 decoders the session made
};

class PlaybackSession final : public PlaybackSessionControl {
 public:
  // `panel` must outlive the session.
  explicit PlaybackSession(PlaybackPanelPort& panel, PlaybackSessionOptions options = {});
  ~PlaybackSession() override;  // ends the session and waits for its threads

  void start(const ConnectParams& params) override;
  void stop() override;
  void stopAndWait() override;
  void searchTransfer(int code, std::int64_t time, std::uint32_t channelMask) override;
  int currPlaySpeed() const override;
  void logDate(std::int64_t monthStart) override;
  void logTimeLine(std::int64_t dayStart) override;
  std::int32_t playbackTime(int channel) const override;
  void setPlaybackTime(int channel, std::int32_t seconds) override;
  bool channelConnected(int channel) const override;
  LoginInfo loginInfo() const override;
  std::string dvrAddress() const override;
  const MediaStats* streamStats() const override { return &mediaStats(); }
  ChannelStatus channelStatus(int channel) const override;

  // The session's end text once it has ended ("Disconnected" or the reason).
  std::string endText() const;
  // How the last session ended (reason None before the first end).
  SessionEnd end() const override;
  // No session thread is running (the teardown has finished).
  bool idle() const;
  PlaybackSessionCounters counters() const;
  const MediaStats& mediaStats() const;
  // Per-channel frame sinks (export); see media/frame_taps.h.
  FrameTaps& frameTaps();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vyx
