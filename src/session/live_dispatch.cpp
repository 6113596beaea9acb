/*
 * Builds the live hooks for SessionReplyHandler and passes the receive loop's reply and give-up
 * events to it. The RTCP sender reports it reads itself. afterLogin returns 2 once PLAY has gone
 * out, and 0 when PLAY could not be sent.
 */
#include "session/live_dispatch.h"

#include "common/log.h"
#include "session/channel_receive_buffer.h"

namespace vyx {

ReplyHooks liveReplyHooks(DvrSession& session, KeepAliveLoop& keepAlive) {
  ReplyHooks h;
  h.kind = ReplyReaderKind::LiveLoop;
  h.afterLogin = [&session](int ch) {
    session.GET_PARAMETER(ch, ASK_LIVETRANSFER, [](ChannelRecords& rec) { rec.m_liveParam.video = 0; });
    if (session.PLAY(ch) != 0) {
      VYX_LOG(Session, "PLAY send error: %ld\n", static_cast<long>(ch));
      return 0;
    }
    return 2;
  };
  h.startPlaying = [&session, &keepAlive](int channelCount) {
    return startLiveVideo(session, keepAlive, channelCount);
  };
  return h;
}

bool startLiveVideo(DvrSession& session, KeepAliveLoop& keepAlive, int channelCount) {
  SessionState& state = session.state();
  // Marks the video as started before the per-channel asks go out.
  state.markVideoStarted();
  for (int ch = 0; ch < channelCount; ++ch) {
    // Channels that were given up have had their sockets closed and are skipped.
    if (state.isGivenUp(ch)) continue;
    session.GET_PARAMETER(ch, ASK_LIVETRANSFER, [](ChannelRecords& rec) { rec.m_liveParam.video = 1; });
  }
  return keepAlive.startTcpSendThread();
}

LiveDispatch::LiveDispatch(DvrSession& session, KeepAliveLoop& keepAlive)
    : state_(session.state()),
      replies_(session, ChannelReceiveBuffer::kCapacity, liveReplyHooks(session, keepAlive)) {}

ReplyStep LiveDispatch::onReply(int ch, ByteView bytes, int channelCount) {
  return replies_.onReply(ch, bytes, channelCount);
}

void LiveDispatch::onRtcp(int ch, ByteView rtcp) {
  // Only a packet whose byte 1 is 200, with bytes 8..11 present, is used; other RTCP packets are
  // ignored. For example, NTP seconds 3,900,000,000 give 1,691,011,200.
  if (!rtcp.has(8, 4) || rtcp.u8(1) != kRtcpSenderReport) return;
  state_.setDvrTime(ch, static_cast<std::int32_t>(rtcp.be32(8) - kNtpTo1970));
}

bool LiveDispatch::onGiveUp(int ch, int channelCount) {
  return replies_.giveUp(ch, channelCount);
}

void LiveDispatch::onLoopEnd(bool) { VYX_LOG(Session, "End tcpRecvThread!\n"); }

}  // namespace vyx
