// The send loop of a live session (tcpSendTProc, thread "keepalive"): once
// every channel is logged in, it shows the DVR that the client is still there
// by sending a keep-alive on every channel at a fixed period, and it is the
// thread that notices a dead network when a keep-alive cannot be sent.
//
//   period     950 ms when device_type of channel 0's login record is 199 or
//              less, 4,750 ms from 200 up; the first round comes 1 s plus one
//              period after the thread starts
//   keep-alive ASK_KEEPALIVE in a GET_PARAMETER when the channel's OPTIONS
//              reply listed GET_PARAMETER, else the empty RTCP frame 24 01 00 04
//   -2         (connection reset, session failed, no socket) ends the loop and,
//              through m_last_errno -2, the session; -1 (not taken within
//              3 s) logs "keep alive failed..." and the round goes on
//
// The playback session runs the same loop under its own thread name and log
// texts (Texts).
//
// Threads: startTcpSendThread() runs on the receive thread, stopTcpSendThread()
// on the session driver (teardown); the body runs on "keepalive". Sends on a
// channel are serialised with every other sender by DvrSession's per-channel
// sender mutex. The counters are atomics, read by any thread.
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "session/cancellable_sleep.h"
#include "session/dvr_session.h"
#include "common/session_thread.h"

namespace vyx {

// The thread's name and the loop's first and last log lines. With
// endWithOutcome the last line is "<endLine> : Success" or
// "<endLine> : Network Loss".
struct KeepAliveTexts {
  const char* threadName = "keepalive";
  const char* startLine = "enter - tcpSendTProc";
  const char* endLine = "End tcpSendThread!\n";
  bool endWithOutcome = false;
};

class KeepAliveLoop {
 public:
  static constexpr std::chrono::milliseconds kShortPeriod{950};
  static constexpr std::chrono::milliseconds kLongPeriod{4750};
  static constexpr std::chrono::milliseconds kStartDelay{1000};
  static constexpr std::chrono::milliseconds kChannelGap{10};  // between the channels of a round
  // The 4-byte empty RTCP frame: an interleaved head for channel 1 whose
  // length field reads 4, with no payload behind it.
  static constexpr std::uint8_t kEmptyRtcp[4] = {0x24, 0x01, 0x00, 0x04};

  using Texts = KeepAliveTexts;

  explicit KeepAliveLoop(DvrSession& session, Texts texts = {});
  // Stops the thread before the members it uses go: a receive loop that
  // settles its last channel while the teardown runs may start the loop
  // again after the teardown stopped it.
  ~KeepAliveLoop() { stopTcpSendThread(); }
  KeepAliveLoop(const KeepAliveLoop&) = delete;
  KeepAliveLoop& operator=(const KeepAliveLoop&) = delete;

  static std::chrono::milliseconds periodFor(int deviceType) {
    return deviceType <= 199 ? kShortPeriod : kLongPeriod;
  }

  bool startTcpSendThread();   // false: no thread could be made
  void cancelTcpSendThread();  // only asks; stopTcpSendThread() waits
  void stopTcpSendThread();
  void waitForTcpSendThreadToFinish();

  // Sends the empty RTCP frame on the channel; the send result is not passed on.
  int send_rtcp(int ch);

  // Keep-alives sent (whole) on a channel since this object was made.
  std::uint64_t keepAlivesSent(int ch) const;
  // The longest time between two keep-alives sent on one channel, over every
  // channel since this object was made (0 before any channel sent two).
  std::chrono::microseconds longestInterval() const;

 private:
  void tcpSendTProc();
  bool sendRound(int channelCount);  // false: the session's network is gone

  DvrSession& session_;
  const Texts texts_;
  SessionThread tcpSendThread;
  CancellableSleep sleep_;
  std::array<std::atomic<std::uint64_t>, kChannels> sent_{};
  void noteSent(int ch);  // "keepalive" thread
  std::array<std::int64_t, kChannels> lastSentUs_{};  // "keepalive" thread only
  std::atomic<std::int64_t> longestUs_{0};
};

}  // namespace vyx
