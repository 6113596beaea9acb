// The live session's ReceiveDispatch: replies go to SessionReplyHandler with
// the live hooks (the handshake of channels 1 and up, the control replies,
// the start of the video), an RTCP sender report sets the channel's DVR
// clock (its NTP seconds as seconds since 1970) and a late channel is given
// up. The media threads are the driver's to start and stop.
//
// Owned by the live receive loop; every method runs on its thread ("recv").
#pragma once
#include <cstdint>

#include "session/dvr_session.h"
#include "session/keepalive_loop.h"
#include "session/session_reply_handler.h"
#include "session/receive_dispatch.h"

namespace vyx {

// The live session's replies: after a login, ASK_LIVETRANSFER with video 0
// and PLAY (two replies end the handshake); once every channel is settled,
// startLiveVideo.
ReplyHooks liveReplyHooks(DvrSession& session, KeepAliveLoop& keepAlive);

// Asks channels 0..channelCount-1 that were not given up for their video
// (ASK_LIVETRANSFER with video 1) and starts the keep-alive loop. The first
// PLAY reply read after the last login does this; on a DVR of fewer than two
// channels, which has no further channel, the session driver does it once
// channel 0 plays. False when the keep-alive loop could not be started.
bool startLiveVideo(DvrSession& session, KeepAliveLoop& keepAlive, int channelCount);

class LiveDispatch final : public ReceiveDispatch {
 public:
  // An RTCP sender report (RFC 3550 6.4.1, packet type 200) carries the NTP
  // seconds at bytes 8..11; NTP counts from 1900, the DVR clock from 1970.
  static constexpr std::uint8_t kRtcpSenderReport = 200;
  static constexpr std::uint32_t kNtpTo1970 = 2208988800u;

  LiveDispatch(DvrSession& session, KeepAliveLoop& keepAlive);

  ReplyStep onReply(int ch, ByteView bytes, int channelCount) override;
  void onRtcp(int ch, ByteView rtcp) override;
  bool onGiveUp(int ch, int channelCount) override;
  void onLoopEnd(bool endedItself) override;

 private:
  SessionState& state_;
  SessionReplyHandler replies_;
};

}  // namespace vyx
