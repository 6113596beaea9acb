// The playback session driver (searchCommProc, thread "search-driver"): turns
// a Connect into a running playback session with one DVR and, when the
// session ends (the user's stop, or m_last_errno turning negative), back into
// an idle panel.
//
//  1. copies the connection settings; resets the session state for playback
//     (m_islive 0), the media slots and the play state
//  2. looks a name under the vendor DDNS domain up at the DDNS service
//  3. connects channel 0 and runs OPTIONS, DESCRIBE, SETUP per stream,
//     ASK_LOGIN and PLAY on it synchronously
//  4. opens one connection per further channel of the login reply and sends
//     OPTIONS on each (the receive loop drives the rest of their handshake)
//  5. starts the decode-and-draw threads and the receive loop and reports
//     Connected and "Connected"; a DVR of fewer than two channels gets its
//     pause and its send loop here, as no PLAY reply reaches the receive loop
//  6. waits for the end, then tears down: asks the receive loop, the send
//     loop and the request queue to stop, then stops them and the
//     decode-and-draw threads, closes every socket (reset at once), sets the
//     play state to stopped (0, reported), and reports the end text
//     (m_errorString, or "Disconnected") and then Idle, exactly once per start.
// A thread or buffer that a start needs and cannot get (std::system_error,
// std::bad_alloc) ends the session with "Connection Failed", as does a
// driver thread that cannot be made (reported at once by the start).
//
// Threads: start/stop/cancel on the owner's thread; cancel only asks and
// returns at once. endMutex_ guards end_.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "media/media_pipeline.h"
#include "playback/playback_control.h"
#include "playback/playback_state.h"
#include "playback/search_render_threads.h"
#include "session/cancellable_sleep.h"
#include "session/dvr_session.h"
#include "session/keepalive_loop.h"
#include "session/live_receive_loop.h"
#include "session/request_queue.h"
#include "common/session_thread.h"
#include "session/session_end.h"
#include "sites/ddns_lookup.h"

namespace vyx {

class PlaybackDriver {
 public:
  static constexpr std::chrono::milliseconds kFailurePause{3000};
  static constexpr std::size_t kDdnsCheckLength = 80;

  struct Parts {
    DvrSession& session;
    MediaPipeline& media;
    LiveReceiveLoop& receive;
    KeepAliveLoop& keepAlive;
    RequestQueueControl& requests;
    SearchRenderThreads& render;
    PlaybackState& play;
    PlaybackPanelPort& panel;
  };
  // allPlaying: the pause and the send loop, for a one-channel DVR.
  PlaybackDriver(Parts parts, DdnsConfig ddns, std::function<void()> allPlaying);
  ~PlaybackDriver();
  PlaybackDriver(const PlaybackDriver&) = delete;
  PlaybackDriver& operator=(const PlaybackDriver&) = delete;

  void startSearchCommThread(const ConnectParams& params);
  void stopSearchCommThread();
  void cancelSearchCommThread();

  bool finished() const { return searchCommThread.isFinished(); }
  std::string endText() const;
  SessionEnd end() const;  // reason None before the first end
  std::uint64_t sessionsStarted() const { return sessionsStarted_.load(); }

 private:
  void searchCommProc(const ConnectParams& params);
  bool openSession();
  bool lookUpDdns();
  bool exchangeOnChannel0();
  bool openFurtherChannels(int n);
  bool fail(const char* what, const char* text, EndReason reason = EndReason::ConnectFailed);
  void teardown();
  void reportEnd(const std::string& text);  // the play state 0, the end text, then Idle

  Parts p_;
  SessionState& state_;
  const DdnsConfig ddns_;
  std::function<void()> allPlaying_;
  CancellableSleep sleep_;
  std::atomic<std::uint64_t> sessionsStarted_{0};
  DriverOutcome outcome_;  // driver thread only
  mutable std::mutex endMutex_;
  SessionEnd end_;
  SessionThread searchCommThread{"search-driver"};
};

}  // namespace vyx
