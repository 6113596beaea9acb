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
//   PLAY           the channel's handshake ends with the reply to its PLAY
//                  (after a login: the second reply, the first answering
//                  ASK_LIVETRANSFER); once every channel has ended its
//                  handshake or been given up (giveUp), ASK_LIVETRANSFER with
//                  video 1 on every channel that plays and the start of the
//                  keep-alive loop
// This drives the handshake of channels 1 and up, which the session driver
// opened with OPTIONS only. The receive loop gives up a channel whose reply
// does not come within the reply wait; if no channel plays then (which only
// a session of given-up channels could reach), the session ends.
//
// Limits: a head longer than 1,024 bytes (1,020 and its empty line), a reply
// that could never complete within the channel's 262,144-byte receive
// buffer, and a DESCRIBE reply without body or with one over 1,024 bytes end
// the loop, and so the session ("Connection Failed"), on any channel: nothing
// after such a reply could be read on its connection.
//
// The playback session's handler (PlaybackReplyHandler) derives from this one
// and replaces what follows a login and the last PLAY reply.
//
// Runs only on the receive thread ("recv"); it sends on the channels it
// serves through DvrSession, whose per-channel sender mutex serialises it
// with the other senders.
#pragma once
#include <array>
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
  // False when the keep-alive loop could not be started.
  static bool startLiveVideo(DvrSession& session, KeepAliveLoop& keepAlive, int channelCount);

  // The receive loop gives up channel `ch` (its handshake reply did not come
  // in time): its socket is closed, and if every channel has now ended its
  // handshake or been given up, the others start. False: the loop ends.
  bool giveUp(int ch, int channelCount);

 protected:
  virtual Step onGetParameter(int ch, std::string_view head, ByteView body, std::size_t size);
  virtual Step onPlay(int ch, std::size_t size, int channelCount);
  // Every channel has ended its handshake or been given up, at least one
  // plays: the live session starts their video. False: the loop ends.
  virtual bool startPlaying(int channelCount);
  // Replies with m_last_command PLAY that end channel `ch`'s handshake: 2
  // after ASK_LIVETRANSFER and PLAY, 1 after PLAY alone.
  void expectPlayReplies(int ch, int count) { playRepliesDue_[static_cast<std::size_t>(ch)] = count; }
  // Starts the channels once all are settled; false when the loop must end.
  bool settle(int channelCount);

  DvrSession& session_;
  SessionState& state_;
  KeepAliveLoop& keepAlive_;
  ControlReplyReader replies_;

 private:
  Step onOptions(int ch, std::string_view reply, std::size_t size);
  Step onDescribe(int ch, std::string_view body, std::size_t size);
  Step onSetup(int ch, std::string_view reply, std::size_t size);

  const std::size_t receiveCapacity_;
  std::array<int, kChannels> playRepliesDue_{};
  log::RateLimit waitLog_;
};

}  // namespace vyx
