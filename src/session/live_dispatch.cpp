#include "session/live_dispatch.h"

#include "common/log.h"
#include "session/channel_receive_buffer.h"

namespace vyx {

LiveDispatch::LiveDispatch(DvrSession& session, KeepAliveLoop& keepAlive)
    : state_(session.state()), replies_(session, keepAlive, ChannelReceiveBuffer::kCapacity) {}

ReplyStep LiveDispatch::onReply(int ch, ByteView bytes, int channelCount) {
  return replies_.onReply(ch, bytes, channelCount);
}

void LiveDispatch::onRtcp(int ch, ByteView rtcp) {
  if (!rtcp.has(8, 4) || rtcp.u8(1) != kRtcpSenderReport) return;
  state_.setDvrTime(ch, static_cast<std::int32_t>(rtcp.be32(8) - kNtpTo1970));
}

bool LiveDispatch::onGiveUp(int ch, int channelCount) {
  return replies_.giveUp(ch, channelCount);
}

void LiveDispatch::onLoopEnd(bool) { VYX_LOG(Session, "End tcpRecvThread!\n"); }

}  // namespace vyx
