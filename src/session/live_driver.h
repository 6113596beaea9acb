// The live session driver (tcpCommTProc, thread "driver"): turns a Connect
// into a running live session with one DVR and, when the session ends (the
// user's stop, or m_last_errno turning negative), back into an idle panel.
//
//  1. copies the connection settings and resets the session state
//  2. looks a name under the vendor DDNS domain up at the DDNS service
//  3. connects channel 0 and runs OPTIONS, DESCRIBE, SETUP per stream,
//     ASK_LOGIN, ASK_LIVETRANSFER (video 0) and PLAY on it synchronously
//  4. opens one connection per further channel of the login reply and sends
//     OPTIONS on each (the receive loop drives the rest of their handshake)
//  5. starts the decoder threads, the render thread and the receive loop (on
//     a DVR of one channel also the video and the keep-alive loop), reports
//     Connected and "Receiving DVR Time...", then waits for the end
//  6. teardown: asks the receive loop, the keep-alive loop and the request
//     queue to stop, then stops them, the render thread and the decoder
//     threads in this order, closes every socket (reset at once), and
//     reports the end text (m_errorString, or "Disconnected") and then Idle,
//     exactly once per start.
// A thread or buffer that a start needs and cannot get (std::system_error,
// std::bad_alloc) ends the session with "Connection Failed", as does a
// driver thread that cannot be made (reported at once by the start).
//
// Threads: start/stop/wait/cancel on the owner's thread (the panel's main
// thread, or a test); cancelTcpCommThread() only asks and returns at once.
// The body runs on "driver" and reports to the panel through PanelPort,
// whose implementation posts to the main thread. endMutex_ guards end_.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "media/media_pipeline.h"
#include "session/cancellable_sleep.h"
#include "session/dvr_session.h"
#include "session/keepalive_loop.h"
#include "session/live_receive_loop.h"
#include "session/panel_port.h"
#include "session/request_queue.h"
#include "session/session_control.h"
#include "common/session_thread.h"
#include "session/session_end.h"
#include "sites/ddns_lookup.h"

namespace vyx {

class LiveDriver {
 public:
  // After a failed DDNS lookup or a further channel that cannot be connected:
  // 300 rounds of 10 ms, ended early by a stop.
  static constexpr std::chrono::milliseconds kFailurePause{3000};
  // Addresses are looked at in lower case, at most this many characters.
  static constexpr std::size_t kDdnsCheckLength = 79;

  LiveDriver(DvrSession& session, MediaPipeline& media, LiveReceiveLoop& receive, KeepAliveLoop& keepAlive,
             RequestQueueControl& requests, PanelPort& panel, DdnsConfig ddns);
  ~LiveDriver();
  LiveDriver(const LiveDriver&) = delete;
  LiveDriver& operator=(const LiveDriver&) = delete;

  void startTcpCommThread(const ConnectParams& params);
  void stopTcpCommThread();
  void waitForTcpCommThreadToFinish();
  void cancelTcpCommThread();

  // The driver's body has returned (true before the first start).
  bool finished() const { return tcpCommThread.isFinished(); }
  std::string endText() const;
  SessionEnd end() const;  // reason None before the first end
  std::uint64_t sessionsStarted() const { return sessionsStarted_.load(); }

 private:
  void tcpCommTProc(const ConnectParams& params);
  bool openSession();
  bool lookUpDdns();
  bool exchangeOnChannel0();
  bool openFurtherChannels(int n);
  bool fail(const char* logLine, const char* text, EndReason reason = EndReason::ConnectFailed);
  void showConnected();
  void teardown();
  void reportEnd(SessionEnd end);  // the end text, then Idle

  DvrSession& session_;
  SessionState& state_;
  MediaPipeline& media_;
  LiveReceiveLoop& receive_;
  KeepAliveLoop& keepAlive_;
  RequestQueueControl& requests_;
  PanelPort& panel_;
  const DdnsConfig ddns_;
  CancellableSleep sleep_;
  std::atomic<std::uint64_t> sessionsStarted_{0};
  DriverOutcome outcome_;  // driver thread only
  mutable std::mutex endMutex_;
  SessionEnd end_;
  SessionThread tcpCommThread{"driver"};
};

}  // namespace vyx
