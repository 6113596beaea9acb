// The session driver: turns a Connect into a running session with one DVR
// and, when the session ends (the user's stop, or m_last_errno turning
// negative), back into an idle panel. Live and playback sessions each hold
// one, made with their DriverPolicy; the policy names the thread ("driver",
// "search-driver") and holds what the two kinds do differently.
//
//  1. copies the connection settings, resets the session state, the media
//     slots and whatever the policy resets
//  2. looks a name under the vendor DDNS domain up at the DDNS service
//  3. connects channel 0 and runs OPTIONS, DESCRIBE, SETUP per stream, then
//     ASK_LOGIN (live: ASK_LIVETRANSFER video 0 after it; live: not at all
//     when DESCRIBE's reply asks no login) and PLAY on it synchronously
//  4. opens one connection per further channel of the login reply and sends
//     OPTIONS on each (the receive loop drives the rest of their handshake)
//  5. starts the policy's media threads and the receive loop, runs the
//     policy's one-channel step on a DVR of fewer than two channels (live:
//     before, playback: after Connected), reports Connected and the policy's
//     status, then waits for the end
//  6. teardown: asks the receive loop, the keep-alive loop and the request
//     queue to stop, then stops them in this order, the policy's media
//     threads before (playback) or after them (live); closes every socket
//     (reset at once), hands the freed heap pages back to the system, and
//     reports the end text (m_errorString, or "Disconnected") and then Idle,
//     exactly once per start.
// A thread or buffer that a start needs and cannot get (std::system_error,
// std::bad_alloc) ends the session with "Connection Failed", as does a
// driver thread that cannot be made (reported at once by the start).
//
// Threads: start/stop/wait/cancel on the owner's thread (the panel's main
// thread, or a test); cancel() only asks and returns at once. The body runs
// on the policy's thread and reports to the panel through PanelPort, whose
// implementation posts to the main thread. endMutex_ guards end_; outcome_
// belongs to the driver's thread (to the owner's while none runs).
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "common/session_thread.h"
#include "media/media_pipeline.h"
#include "session/cancellable_sleep.h"
#include "session/driver_policy.h"
#include "session/dvr_session.h"
#include "session/keepalive_loop.h"
#include "session/live_receive_loop.h"
#include "session/panel_port.h"
#include "session/request_queue.h"
#include "session/session_control.h"
#include "session/session_end.h"
#include "sites/ddns_lookup.h"

namespace vyx {

class SessionDriver {
 public:
  // After a failed DDNS lookup or a further channel that cannot be connected:
  // 300 rounds of 10 ms, ended early by a stop.
  static constexpr std::chrono::milliseconds kFailurePause{3000};
  // While a session runs, its driver hands freed heap pages back this often.
  static constexpr std::chrono::milliseconds kHeapTrimPeriod{30000};

  struct Parts {
    DvrSession& session;
    MediaPipeline& media;
    LiveReceiveLoop& receive;
    KeepAliveLoop& keepAlive;
    RequestQueueControl& requests;
    PanelPort& panel;
  };
  SessionDriver(Parts parts, DdnsConfig ddns, DriverPolicy policy);
  ~SessionDriver();
  SessionDriver(const SessionDriver&) = delete;
  SessionDriver& operator=(const SessionDriver&) = delete;

  void start(const ConnectParams& params);
  void stop();
  void wait();
  void cancel();

  // The driver's body has returned (true before the first start).
  bool finished() const { return thread_.isFinished(); }
  std::string endText() const;
  SessionEnd end() const;  // reason None before the first end
  std::uint64_t sessionsStarted() const { return sessionsStarted_.load(); }

 private:
  void run(const ConnectParams& params);
  bool openSession();
  bool lookUpDdns();
  bool exchangeOnChannel0();
  bool logIn();
  bool openFurtherChannels(int n);
  bool fail(const char* step, const char* text, EndReason reason = EndReason::ConnectFailed);
  bool showConnected();  // false when the user has asked to stop already
  void teardown();
  void reportEnd(SessionEnd end);  // the end text, then Idle

  Parts p_;
  SessionState& state_;
  const DdnsConfig ddns_;
  const DriverPolicy policy_;
  CancellableSleep sleep_;
  std::atomic<std::uint64_t> sessionsStarted_{0};
  DriverOutcome outcome_;
  mutable std::mutex endMutex_;
  SessionEnd end_;
  SessionThread thread_;
};

}  // namespace vyx
