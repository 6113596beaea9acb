#include "playback/playback_reply_handler.h"

#include <limits>

#include "common/log.h"
#include "playback/play_state.h"
#include "session/channel_receive_buffer.h"

namespace vyx {

PlaybackReplyHandler::PlaybackReplyHandler(DvrSession& session, PlaybackPanelPort& panel, PlaybackState& play,
                                           std::function<void()> allPlaying)
    : session_(session),
      state_(session.state()),
      panel_(panel),
      play_(play),
      allPlaying_(std::move(allPlaying)),
      replies_(session, ChannelReceiveBuffer::kCapacity, hooks()) {}

ReplyHooks PlaybackReplyHandler::hooks() {
  ReplyHooks h;
  h.kind = ReplyReaderKind::PlaybackLoop;
  h.afterLogin = [this](int ch) {
    if (session_.PLAY(ch) != 0) {
      // The channel would never play, and the pause waits for every channel.
      VYX_LOG(Session, "PLAY send error: %ld\n", static_cast<long>(ch));
      return 0;
    }
    return 1;
  };
  h.onControlReply = [this](int ch, int code) {
    if (code == REPLY_STORLOGDATE) {
      const auto mask = state_.withChannel(0, [](const ChannelRecords& rec) { return rec.m_logdateParam.day_mask; });
      panel_.onLogDate(static_cast<std::uint32_t>(mask));
    } else if (code == REPLY_STORLOGINFO) {
      const auto [begin, end] = state_.withChannel(ch, [](const ChannelRecords& rec) {
        return std::pair{rec.m_loginfoParam.dls_begin, rec.m_loginfoParam.dls_end};
      });
      panel_.onTimeLine(begin, end);
    }
  };
  h.onPlayReply = [this](int ch) {
    ++playReplies_;
    VYX_LOG(Session, "[ch:%d]connect_status: %d", ch, playReplies_);
  };
  h.startPlaying = [this](int) {
    if (allPlaying_) allPlaying_();
    return true;
  };
  return h;
}

void PlaybackReplyHandler::onRtcp(int ch, ByteView rtcp) {
  if (!rtcp.has(8, 4) || rtcp.u8(1) != kRtcpSenderReport) return;
  const auto recorded = static_cast<std::int32_t>(rtcp.be32(8) - kNtpTo1970);
  const auto [begin, end] = state_.withChannel(0, [](const ChannelRecords& rec) {
    return std::pair{rec.m_loginfoParam.dls_begin, rec.m_loginfoParam.dls_end};
  });
  // The hour is added in 64 bits: a time within the last hour before
  // 2038-01-19 03:14:07 inside the window would not fit the 32-bit playback
  // time once shifted, and such a report is not shown.
  const std::int64_t shown = play::shownFromRecorded(recorded, begin, end);
  if (shown > std::numeric_limits<std::int32_t>::max()) {
    if (shiftLog_.allow())
      VYX_LOG(Session, "[ch:%d] sender report time %d + 1 h does not fit: not shown", ch, recorded);
    return;
  }
  if (play_.playing()) play_.setTime(ch, static_cast<std::int32_t>(shown));
}

void PlaybackReplyHandler::onLoopEnd(bool) {
  // The render threads go on: the driver stops them with the session.
  VYX_LOG(Session, "End searchRecvThread!\n");
}

}  // namespace vyx
