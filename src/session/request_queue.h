// The session's queue of requests from the main thread: ASK_LIVETRANSFER for
// layout changes and ASK_PTZCONTROL for the PTZ buttons; in a playback
// session ASK_SEARCHTRANSFER, ASK_STORLOGDATE and ASK_STORLOGINFO. The main thread only
// puts a request in the queue and returns; the queue's own thread
// ("requests") builds and sends the requests in the order they were put,
// with the same bytes as a direct send, so a DVR that stops taking data
// (tcpSend waits up to 3 seconds per request) never freezes the window.
//
// A request waits in the queue while its channel is still in its handshake
// (SessionState::m_handshakeDone): its reply would be read as the reply to
// the handshake's own request, and the handshake would stop. A channel's
// requests go out in the order they were put once it plays; requests for a
// channel the DVR does not have (channel 0's login named fewer), or for one
// whose handshake was given up (SessionState::m_givenUp), are dropped.
//
// Lifecycle: the session driver opens the queue at session start and closes
// it in the teardown before the sockets are closed, so no request can go out
// on a socket number that has been closed (and maybe reused). Requests put
// while no session runs are dropped, as a send without a connection would
// send nothing. The queue holds kCapacity requests; when it is full (the DVR
// has stopped taking data for a long while) a new request is dropped and
// logged.
//
// Threads: requestLiveTransfer()/requestPtz() on the main thread (any thread
// in fact); open()/close() on the session driver; ptzControl() on "requests".
// mutex_ guards ring_, head_, count_ and open_; it is never held across a send.
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "common/log.h"
#include "session/dvr_session.h"
#include "common/session_thread.h"

namespace vyx {

class RequestQueue {
 public:
  // A layout change asks for at most 32 (16 stops, 16 starts); PTZ buttons
  // two per press.
  static constexpr std::size_t kCapacity = 256;
  // While requests wait for a channel's handshake, the queue looks again this
  // often (a handshake takes a few replies of a few milliseconds each).
  static constexpr std::chrono::milliseconds kHandshakeRecheck{5};

  // `threadName`: "requests" in a live session.
  explicit RequestQueue(DvrSession& session, const char* threadName = "requests");
  ~RequestQueue();
  RequestQueue(const RequestQueue&) = delete;
  RequestQueue& operator=(const RequestQueue&) = delete;

  bool open();  // false: no thread could be made
  // Stops taking requests, drops the waiting ones and asks the thread to
  // leave; close() also waits for it.
  void cancel();
  void close();

  // False when the request was dropped (no session, or the queue is full).
  bool requestLiveTransfer(int ch, bool video);
  bool requestPtz(int ch, int command, int value);
  // ASK_SEARCHTRANSFER with play-state `code`, wire command `cmd` (0 for the
  // same play), start time and channel mask; see searchTransfer().
  bool requestSearchTransfer(int ch, int code, int cmd, std::int64_t time, std::uint32_t channelMask);
  bool requestLogDate(int ch, std::int64_t month);
  bool requestLogTimeLine(int ch, std::int64_t day);

  // ptzControl: the command code and value (low bytes) go into the channel's
  // tPTZ_PARAM and out as ASK_PTZCONTROL. The result of GET_PARAMETER.
  int ptzControl(int ch, int command, int value);
  // searchTransfer: fills the channel's search record by the DVR's protocol
  // version and sends ASK_SEARCHTRANSFER. Above version 7 (m_searchParam2):
  // begin_time = time, end_time 0, cmd, is_seek 0, is_iframe_only 0,
  // channel_mask 0 for the pause (16) or else `channelMask`. Otherwise
  // (m_searchParam, zeroed first): begin_time = time (0 for the pause), cmd.
  // The result of GET_PARAMETER.
  int searchTransfer(int ch, int code, int cmd, std::int64_t time, std::uint32_t channelMask);

  // ASK_SEARCHTRANSFER requests sent whole (result 0).
  std::uint64_t searchTransfersSent() const;

  // Requests taken out of the queue and sent (whatever the send result).
  std::uint64_t served() const;

 private:
  struct Request {
    enum class Kind : std::uint8_t { LiveTransfer, Ptz, SearchTransfer, LogDate, LogTimeLine };
    Kind kind = Kind::LiveTransfer;
    int ch = 0;
    int a = 0;            // video, the PTZ command code, or the play-state code
    int b = 0;            // the PTZ value, or the search transfer's wire command
    std::int64_t t = 0;   // start time, month or day
    std::uint32_t m = 0;  // channel mask
  };

  enum class Channel { Ready, Handshake, Never };
  Channel channelState(int ch) const;
  bool push(const Request& r);
  bool takeNext(Request& out);   // with mutex_ held
  void removeAt(std::size_t i);  // with mutex_ held; i counts from head_
  void serve();
  void execute(const Request& r);

  DvrSession& session_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::array<Request, kCapacity> ring_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  bool open_ = false;
  std::uint64_t served_ = 0;
  std::atomic<std::uint64_t> searchTransfers_{0};
  log::RateLimit fullLog_;
  log::RateLimit dropLog_;
  SessionThread thread_;
};

}  // namespace vyx
