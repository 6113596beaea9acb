// What the playback session's receive loop (searchRecvProc, thread
// "search-recv") does with what it reads, on top of the shared loop's framing
// and RTP hand-off. Its replies go to SessionReplyHandler with these hooks:
//   replies   the handshake of channels 1 and up as in live view, but an
//             accepted REPLY_LOGIN is followed by PLAY alone; once every
//             channel has read its PLAY reply or been given up (no reply
//             within the reply wait), playback pauses and the send loop
//             starts (allPlaying); REPLY_STORLOGDATE
//             and REPLY_STORLOGINFO go to the panel (onLogDate, onTimeLine);
//             a refused login ends the loop with its text ("Device not
//             ready..." for -9), as a PLAY that cannot be sent does; the
//             shared loop then ends the session at once with that text, or
//             "Connection Failed" (m_last_errno -3)
//   RTCP      a sender report gives the channel's playback time: NTP seconds
//             as seconds since 1970, one hour later inside channel 0's
//             daylight-saving window (dls_begin < t < dls_end,
//             play::shownFromRecorded), kept only while playing (not
//             stopped, not paused); a time the hour would carry past the
//             32-bit playback time (after 2038-01-19 03:14:07) is not kept
//   loop end  logged; the decode-and-draw threads go on until the driver
//             stops them
// Runs on the receive thread only; the panel calls are posted by the panel.
#pragma once
#include <functional>

#include "common/log.h"
#include "playback/playback_control.h"
#include "playback/playback_state.h"
#include "session/session_reply_handler.h"
#include "session/receive_dispatch.h"

namespace vyx {

class PlaybackReplyHandler final : public ReceiveDispatch {
 public:
  static constexpr std::uint8_t kRtcpSenderReport = 200;
  static constexpr std::uint32_t kNtpTo1970 = 2208988800u;

  // allPlaying: every channel is logged in and playing (the pause and the
  // send loop).
  PlaybackReplyHandler(DvrSession& session, PlaybackPanelPort& panel, PlaybackState& play,
                       std::function<void()> allPlaying);

  ReplyStep onReply(int ch, ByteView bytes, int channelCount) override {
    return replies_.onReply(ch, bytes, channelCount);
  }
  void onRtcp(int ch, ByteView rtcp) override;
  void onLoopEnd(bool endedItself) override;
  bool onGiveUp(int ch, int channelCount) override { return replies_.giveUp(ch, channelCount); }

 private:
  ReplyHooks hooks();

  DvrSession& session_;
  SessionState& state_;
  PlaybackPanelPort& panel_;
  PlaybackState& play_;
  std::function<void()> allPlaying_;
  int playReplies_ = 0;
  log::RateLimit shiftLog_;
  SessionReplyHandler replies_;  // last: its hooks use the fields above
};

}  // namespace vyx
