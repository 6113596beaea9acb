// What the live receive loop does with an RTSP reply on a running session.
// A reply is read by the kind of the last request sent on its connection
// (m_last_command), not by its CSeq:
//   OPTIONS        GET_PARAMETER support and protocol version; send DESCRIBE
//   DESCRIBE       the streams of the "control:" lines; SETUP the first one
//   SETUP          keep the session id; SETUP the next stream, or ASK_LOGIN
//                  after the last one
//   GET_PARAMETER  the control reply (ControlReplyReader, live kind); an
//                  accepted REPLY_LOGIN is followed by ASK_LIVETRANSFER with
//                  video 0 and PLAY, a refused one ends the loop
//   PLAY           once every channel is logged in (m_connect_success reaches
//                  the channel count), ASK_LIVETRANSFER with video 1 on every
//                  channel and the start of the keep-alive loop
// This drives the handshake of channels 1 and up, which the session driver
// opened with OPTIONS only.
//
// Limits: a head longer than 1,024 bytes (1,020 and its empty line), or a
// reply that could never complete within the channel's 262,144-byte receive
// buffer, is dropped with the channel's held bytes. A DESCRIBE reply without
// body, or with one over 1,024 bytes, ends the loop as a failed SETUP does.
//
// The playback session's handler (PlaybackReplyHandler) derives from this one
// and replaces what follows a login and the last PLAY reply.
//
// Runs only on the receive thread ("recv"); it sends on the channels it
// serves through DvrSession, whose per-channel sender mutex serialises it
// with the other senders.
#pragma once
#include <cstddef>
#include <string_view>

#include "common/byte_order.h"
#include "common/log.h"
#include "session/control_reply_reader.h"
#include "session/dvr_session.h"
#include "session/keepalive_loop.h"
#include "session/receive_dispatch.h"

namespace vyx {

class LiveReplyHandler {
 public:
  static constexpr std::size_t kMaxHead = 1024;          // head buffer: the head with its empty line
  static constexpr std::size_t kMaxDescribeBody = 1024;  // the same buffer holds the DESCRIBE body

  LiveReplyHandler(DvrSession& session, KeepAliveLoop& keepAlive, std::size_t receiveCapacity,
                   ReplyReaderKind kind = ReplyReaderKind::LiveLoop);
  virtual ~LiveReplyHandler() = default;

  using Outcome = ReplyOutcome;
  using Step = ReplyStep;

  // `bytes` start with "RTSP" and run to the end of the channel's held bytes.
  // channelCount: n of the receive loop.
  Step onReply(int ch, ByteView bytes, int channelCount);

  // Asks channels 0..channelCount-1 for their video (ASK_LIVETRANSFER with
  // video 1) and starts the keep-alive loop. The first PLAY reply read after
  // the last login does this; on a DVR of fewer than two channels, which has
  // no further channel, the session driver does it once channel 0 plays.
  static void startLiveVideo(DvrSession& session, KeepAliveLoop& keepAlive, int channelCount);

 protected:
  virtual Step onGetParameter(int ch, std::string_view head, ByteView body, std::size_t size);
  virtual Step onPlay(std::size_t size, int channelCount);

  DvrSession& session_;
  SessionState& state_;
  KeepAliveLoop& keepAlive_;
  ControlReplyReader replies_;

 private:
  Step onOptions(int ch, std::string_view reply, std::size_t size);
  Step onDescribe(int ch, std::string_view body, std::size_t size);
  Step onSetup(int ch, std::string_view reply, std::size_t size);

  const std::size_t receiveCapacity_;
  log::RateLimit waitLog_;
};

}  // namespace vyx
