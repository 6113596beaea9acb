// The receive loop of a live session (tcpRecvTProc, thread "recv"). Once the
// session driver has logged in on channel 0 and opened the other channels,
// everything the DVR sends is read here: it waits on all channel sockets at
// once (poll), splits each byte stream into interleaved frames and RTSP
// replies (StreamUnit), collects each channel's video packets into frames for
// the depacketizer (RtpFrameCollector), takes the DVR's clock from RTCP
// sender reports, and hands replies to SessionReplyHandler (through LiveDispatch),
// which finishes the handshake of channels 1 and up and starts the video and
// the keep-alive loop. Each channel's receive and units are a
// ChannelStreamReader's; the loop waits, gives up late channels and ends.
//
// A further channel whose handshake reply does not come within the session's
// reply wait (DvrSession::replyWait, as for channel 0's handshake) is given
// up: its socket is closed, its pane shows "Connection Failed", and the
// others go on (ReceiveDispatch::onGiveUp).
//
// The loop ends when it is cancelled, when m_last_errno turns negative, or by
// itself, and then it ends the session too: a receive error, a connection
// reset, and a connection the DVR closed (end of stream) set m_last_errno to
// -2 (end text "Disconnected"); a channel without socket, a refused login, a
// DESCRIBE reply it cannot use, a request of the handshake that cannot be
// sent, or no memory for its buffers fail the session with -3 and the
// refusal text, or "Connection Failed" (SessionState::failSession). On its
// way out it stops the render thread, which shows the logo in every view.
//
// The playback session runs the same loop with its own ReceiveDispatch (its
// reply handler, its RTCP rule, its end) and thread name.
//
// Gathering (off unless set; the playback session's no-decode mode sets it):
// once a round has served the ready sockets and a poll that does not wait
// finds none ready, the loop waits the gather interval before it polls
// again, so each wake-up takes several frames from each socket instead of
// one. Showing never gathers: its latency is the picture's. A stop still ends
// the wait at once.
//
// Threads: start/stop/wait run on the session driver; the body on "recv".
// The per-channel buffers belong to one run of the body: made when it starts
// (for the n channels of the session), released when it ends.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/log.h"
#include "media/media_pipeline.h"
#include "session/channel_stream_reader.h"
#include "session/dvr_session.h"
#include "session/keepalive_loop.h"
#include "session/session_reply_handler.h"
#include "session/receive_dispatch.h"
#include "common/session_thread.h"

namespace vyx {

class LiveReceiveLoop {
 public:
  // Longest wait on the sockets before the loop looks at m_last_errno again;
  // a stop wakes it at once.
  static constexpr int kPollSliceMs = 50;
  LiveReceiveLoop(DvrSession& session, MediaPipeline& media, KeepAliveLoop& keepAlive);
  // A loop whose replies, RTCP packets and end go to `dispatch`, which must
  // outlive it; its thread is called `threadName`.
  LiveReceiveLoop(DvrSession& session, MediaPipeline& media, ReceiveDispatch& dispatch, const char* threadName);
  ~LiveReceiveLoop();
  LiveReceiveLoop(const LiveReceiveLoop&) = delete;
  LiveReceiveLoop& operator=(const LiveReceiveLoop&) = delete;

  // Gathering interval (0: none, every arrival is served at once). Set
  // before startTcpRecvThread().
  void setGatherInterval(std::chrono::milliseconds interval) { gather_ = interval; }

  bool startTcpRecvThread();   // false: no thread could be made
  void cancelTcpRecvThread();  // only asks; stopTcpRecvThread() waits
  void stopTcpRecvThread();
  void waitForTcpRecvThreadToFinish();

 private:
  using Channels = std::vector<std::unique_ptr<ChannelStreamReader>>;

  void tcpRecvTProc();
  bool runRounds(Channels& channels, int n);
  bool giveUpLateChannels(Channels& channels, int n);
  void wake();
  void waitGatherInterval();

  DvrSession& session_;
  SessionState& state_;
  std::chrono::milliseconds replyWait_{0};  // the session's, read when the loop starts
  MediaPipeline& media_;
  std::unique_ptr<ReceiveDispatch> ownDispatch_;  // LiveDispatch; none when given
  ReceiveDispatch& dispatch_;
  std::chrono::milliseconds gather_{0};
  int wakeFd_ = -1;  // eventfd written by the thread's wake hook
  SessionThread tcpRecvThread;
};

}  // namespace vyx
