#include "session/session_reply_handler.h"

#include <algorithm>

#include "session/rtsp_text.h"

namespace vyx {
namespace {

constexpr std::string_view kControlKey = "control:";

std::string_view textOf(ByteView b) {
  return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
}

}  // namespace

SessionReplyHandler::SessionReplyHandler(DvrSession& session, std::size_t receiveCapacity, ReplyHooks hooks)
    : session_(session),
      state_(session.state()),
      replies_(session.state(), hooks.kind),
      hooks_(std::move(hooks)),
      receiveCapacity_(receiveCapacity) {}

SessionReplyHandler::Step SessionReplyHandler::onReply(int ch, ByteView bytes, int channelCount) {
  const std::string_view text = textOf(bytes);
  const std::size_t headLen = rtsp::headEnd(text.substr(0, kMaxHead));
  const std::int32_t command = state_.lastCommand(ch);
  if (headLen == rtsp::npos) {
    if (text.size() >= kMaxHead) {
      // The reply can never be read, nor can anything after it on this
      // connection: the channel would stay dark and its requests unanswered.
      VYX_LOG(Session, "[ ch:%d ] reply head longer than %zu bytes: the session ends", ch, kMaxHead);
      return {Outcome::EndLoop, 0};
    }
    if (waitLog_.allow()) VYX_LOG(Session, "Not found end of packet!!!\n");
    return {Outcome::Incomplete, 0};
  }
  const std::string_view head = text.substr(0, headLen);
  const std::size_t bodyLen = rtsp::contentLength(head);

  if (command == kCmdDescribe) {
    if (bodyLen == 0) {
      VYX_LOG(Session, "[ ch:%d ] DESCRIBE reply without body: the channel's handshake ends", ch);
      return {Outcome::EndLoop, headLen};
    }
    if (bodyLen > kMaxDescribeBody) {
      VYX_LOG(Session, "[ ch:%d ] DESCRIBE body of %zu bytes is over %zu: the channel's handshake ends", ch,
              bodyLen, kMaxDescribeBody);
      return {Outcome::EndLoop, 0};
    }
  }
  if (bodyLen > receiveCapacity_ - headLen) {
    VYX_LOG(Session, "[ ch:%d ] reply body of %zu bytes can never be held: the session ends", ch, bodyLen);
    return {Outcome::EndLoop, 0};
  }
  const std::size_t size = headLen + bodyLen;
  if (text.size() < size) {
    if (waitLog_.allow()) {
      if (command == kCmdDescribe) VYX_LOG(Session, "DESCRIBE : Not enough packet size!!!\n");
      if (command == kCmdGetParameter) VYX_LOG(Session, "GET_PARAMETER : Not enough packet size!!!\n");
    }
    return {Outcome::Incomplete, 0};
  }

  // A motion event may come at any moment, also while a handshake reply is
  // awaited: it is read as what it is and never taken for that reply.
  const ByteView body(bytes.data() + headLen, bodyLen);
  if (ControlReplyReader::isMotionEvent(body)) {
    replies_.read(ch, head, body);
    return {Outcome::Consumed, size};
  }
  switch (command) {
    case kCmdOptions:
      return onOptions(ch, text.substr(0, size), size);
    case kCmdDescribe:
      return onDescribe(ch, text.substr(headLen, bodyLen), size);
    case kCmdSetup:
      return onSetup(ch, text.substr(0, size), size);
    case kCmdGetParameter:
      return onGetParameter(ch, head, body, size);
    case kCmdTeardown:
      return {Outcome::Consumed, size};
    case kCmdPlay:
      return onPlay(ch, size, channelCount);
    default:
      VYX_LOG(Session, "[ ch:%d ] RTSP_UNKNOWN \n", ch);
      return {Outcome::Consumed, size};
  }
}

SessionReplyHandler::Step SessionReplyHandler::onOptions(int ch, std::string_view reply, std::size_t size) {
  const std::size_t p = reply.find("GET_PARAMETER");
  if (p != rtsp::npos) {
    state_.setProtVersion(session_.getProtVersion(reply.substr(p), ch));
    state_.withChannel(ch, [](ChannelRecords& r) { r.m_get_parameter = true; });
  }
  if (session_.DESCRIBE(ch) != 0) {
    VYX_LOG(Session, "Failed tcpSend - DESCRIBE\n");
    return {Outcome::EndLoop, size};
  }
  return {Outcome::Consumed, size};
}

// Every "control:" line of the session description names one stream (at
// most four): the rest of its line, up to CR, LF or the end of the body.
SessionReplyHandler::Step SessionReplyHandler::onDescribe(int ch, std::string_view body, std::size_t size) {
  state_.withChannel(ch, [&](ChannelRecords& r) {
    SESSION_DESCRIPTION_PROTOCOL& sdp = r.m_sdp;
    sdp.cur_field = 0;
    sdp.field_count = 0;
    for (std::size_t p = body.find(kControlKey); p != rtsp::npos && sdp.field_count < kMaxSdpStreams;
         p = body.find(kControlKey, p)) {
      p += kControlKey.size();
      const std::size_t end = std::min(body.find_first_of("\r\n", p), body.size());
      rtsp::copyText(sdp.control[static_cast<std::size_t>(sdp.field_count)], body.substr(p, end - p));
      ++sdp.field_count;
    }
  });
  if (session_.SETUP(ch) != 0) {
    VYX_LOG(Session, "SETUP recv error\n");
    return {Outcome::EndLoop, size};
  }
  return {Outcome::Consumed, size};
}

SessionReplyHandler::Step SessionReplyHandler::onSetup(int ch, std::string_view reply, std::size_t size) {
  TextField id{};
  const bool hasId = rtsp::sessionIdIn(reply, id);
  bool lastStream = false;
  bool login = true;
  state_.withChannel(ch, [&](ChannelRecords& r) {
    if (hasId && r.m_rtp_protocol != 0) r.m_session = id;
    lastStream = r.m_sdp.cur_field >= r.m_sdp.field_count;
    login = r.m_bLogin;
  });
  if (!lastStream) {
    if (session_.SETUP(ch) != 0) {
      VYX_LOG(Session, "SETUP recv error\n");
      return {Outcome::EndLoop, size};
    }
    return {Outcome::Consumed, size};
  }
  if (login) {
    if (session_.GET_PARAMETER(ch, ASK_LOGIN) != 0) {
      // The channel can never log in: its video and the keep-alives, which
      // wait for every login, would never start.
      VYX_LOG(Session, "Fail - ASK_LOGIN \n");
      return {Outcome::EndLoop, size};
    }
    return {Outcome::Consumed, size};
  }
  if (session_.PLAY(ch) != 0) {
    VYX_LOG(Session, "\nPLAY send failed.\n");
    return {Outcome::EndLoop, size};
  }
  playRepliesDue_[static_cast<std::size_t>(ch)] = 1;
  return {Outcome::Consumed, size};
}

SessionReplyHandler::Step SessionReplyHandler::onGetParameter(int ch, std::string_view head, ByteView body,
                                                        std::size_t size) {
  const ReplyResult r = replies_.read(ch, head, body);
  if (r.status == ReplyStatus::LoginRefused) return {Outcome::EndLoop, 0};
  if (r.status != ReplyStatus::Handled || r.motionEvent) return {Outcome::Consumed, size};
  if (r.code == REPLY_LOGIN) {
    const int due = hooks_.afterLogin ? hooks_.afterLogin(ch) : 0;
    if (due <= 0) return {Outcome::EndLoop, size};
    playRepliesDue_[static_cast<std::size_t>(ch)] = due;
  }
  if (hooks_.onControlReply) hooks_.onControlReply(ch, r.code);
  return {Outcome::Consumed, size};
}

// After its login a channel sends what afterLogin sends (live: ASK_LIVETRANSFER
// and PLAY back to back), and the replies are read while m_last_command is
// PLAY: the last one due ends the channel's handshake (a DVR that leaves one
// unanswered sees the channel given up, as channel 0's handshake would fail).
// Replies after that (a late duplicate) change nothing.
SessionReplyHandler::Step SessionReplyHandler::onPlay(int ch, std::size_t size, int channelCount) {
  const auto i = static_cast<std::size_t>(ch);
  if (hooks_.onPlayReply) hooks_.onPlayReply(ch);
  if (state_.isHandshakeDone(ch)) return {Outcome::Consumed, size};
  if (--playRepliesDue_[i] > 0) return {Outcome::Consumed, size};
  state_.handshakeDone(ch);
  return {settle(channelCount) ? Outcome::Consumed : Outcome::EndLoop, size};
}

bool SessionReplyHandler::giveUp(int ch, int channelCount) {
  VYX_LOG(Session, "[ ch:%d ] no handshake reply within %lld ms: the channel is given up", ch,
          static_cast<long long>(session_.replyWait().count()));
  session_.giveUpChannel(ch);
  return settle(channelCount);
}

bool SessionReplyHandler::settle(int channelCount) {
  if (!state_.allChannelsSettled(channelCount) || !state_.startVideoOnce()) return true;
  const int playing = state_.playingChannels(channelCount);
  VYX_LOG(Session, "%d of %d channels play", playing, channelCount);
  if (playing == 0) {
    state_.failSession(kNoValidReply, "Connection Failed");
    return false;
  }
  return hooks_.startPlaying && hooks_.startPlaying(channelCount);
}
}  // namespace vyx
