// What a session's receive loop does with an RTSP reply on a running session,
// live and playback alike.
// A reply is read by the kind of the last request sent on its connection
// (m_last_command), not by its CSeq:
//   OPTIONS        GET_PARAMETER support and protocol version; send DESCRIBE
//   DESCRIBE       the streams of the "control:" lines; SETUP the first one
//   SETUP          keep the session id; SETUP the next stream, or ASK_LOGIN
//                  after the last one
//   GET_PARAMETER  the control reply (ControlReplyReader of the hooks' kind);
//                  an accepted REPLY_LOGIN is followed by what the session's
//                  hooks send (afterLogin), a refused one ends the loop
//   PLAY           the channel's handshake ends with the reply that
//                  afterLogin said ends it; once every channel has ended its
//                  handshake or been given up (giveUp), the session's
//                  startPlaying hook starts them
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
// What differs between the sessions is in their ReplyHooks: the live ones
// (liveReplyHooks, live_dispatch.h) and the playback ones
// (PlaybackReplyHandler).
//
// Runs only on the receive thread ("recv"); it sends on the channels it
// serves through DvrSession, whose per-channel sender mutex serialises it
// with the other senders.
#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <string_view>

#include "common/byte_order.h"
#include "common/log.h"
#include "session/control_reply_reader.h"
#include "session/dvr_session.h"
#include "session/receive_dispatch.h"

namespace vyx {

// What a session does at the points where live and playback differ. Each
// hook runs on the receive thread.
struct ReplyHooks {
  ReplyReaderKind kind = ReplyReaderKind::LiveLoop;
  // An accepted login on channel `ch`: sends what follows it and returns how
  // many replies read while m_last_command is PLAY end the channel's
  // handshake; 0 when a send failed (the loop ends).
  std::function<int(int ch)> afterLogin;
  // A handled control reply other than a motion event (a login after
  // afterLogin); may be empty.
  std::function<void(int ch, int code)> onControlReply;
  // Every reply read while m_last_command is PLAY, before it is counted; may
  // be empty.
  std::function<void(int ch)> onPlayReply;
  // Every channel has ended its handshake or been given up, at least one
  // plays: the channels start. False: the loop ends.
  std::function<bool(int channelCount)> startPlaying;
};

class SessionReplyHandler {
 public:
  static constexpr std::size_t kMaxHead = 1024;          // head buffer: the head with its empty line
  static constexpr std::size_t kMaxDescribeBody = 1024;  // the same buffer holds the DESCRIBE body

  SessionReplyHandler(DvrSession& session, std::size_t receiveCapacity, ReplyHooks hooks);

  using Outcome = ReplyOutcome;
  using Step = ReplyStep;

  // `bytes` start with "RTSP" and run to the end of the channel's held bytes.
  // channelCount: n of the receive loop.
  Step onReply(int ch, ByteView bytes, int channelCount);

  // The receive loop gives up channel `ch` (its handshake reply did not come
  // in time): its socket is closed, and if every channel has now ended its
  // handshake or been given up, the others start. False: the loop ends.
  bool giveUp(int ch, int channelCount);

 private:
  Step onGetParameter(int ch, std::string_view head, ByteView body, std::size_t size);
  Step onPlay(int ch, std::size_t size, int channelCount);
  // Starts the channels once all are settled; false when the loop must end.
  bool settle(int channelCount);
  Step onOptions(int ch, std::string_view reply, std::size_t size);
  Step onDescribe(int ch, std::string_view body, std::size_t size);
  Step onSetup(int ch, std::string_view reply, std::size_t size);

  DvrSession& session_;
  SessionState& state_;
  ControlReplyReader replies_;
  const ReplyHooks hooks_;
  const std::size_t receiveCapacity_;
  std::array<int, kChannels> playRepliesDue_{};
  log::RateLimit waitLog_;
};

}  // namespace vyx
