/*
 * Reads one RTSP reply synchronously from a channel's socket into a 64 KiB buffer, first up to the
 * head's empty line and then the Content-Length body, all under a single deadline. interpret()
 * then applies the reply by the channel's last request kind. receiveSome() is the only caller of
 * recv and polls in 100 ms slices, so a cancel is seen within one slice. Read failures go through
 * fail(), which sets the session error to -3 and returns it.
 */
#include "session/rtsp_receiver.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "common/cancel.h"
#include "common/log.h"
#include "common/settings.h"
#include "session/rtsp_text.h"

namespace vyx {
namespace {

constexpr int kSliceMs = 100;
constexpr std::string_view kRtsp = "RTSP";

}  // namespace

RtspReceiver::RtspReceiver(SessionState& state)
    : state_(state), replies_(state, ReplyReaderKind::Synchronous), replyWait_(settings::kReplyWaitMs) {}

// Returns the same code it sets, so every caller can return its result directly.
int RtspReceiver::fail() {
  state_.failSession(-3);
  return -3;
}

// One receive of what is waiting, waiting for readability in slices of 100 ms
// until the deadline.
RtspReceiver::Read RtspReceiver::receiveSome(int sock, char* at, std::size_t room, std::size_t* got,
                                             Clock::time_point deadline) {
  // EINTR retries at once; would-block results, including EINPROGRESS, wait for readability and
  // try again; any other errno is an error.
  for (;;) {
    ssize_t n = recv(sock, at, room, 0);
    if (n > 0) {
      *got = static_cast<std::size_t>(n);
      return Read::Bytes;
    }
    if (n == 0) return Read::Closed;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINPROGRESS) return Read::Error;
    if (currentThreadCancelled()) return Read::Cancelled;
    // Rounding up keeps a deadline 0.4 ms away from timing out early; poll's result is ignored
    // because the next recv tells what happened.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return Read::TimedOut;
    pollfd p{sock, POLLIN, 0};
    poll(&p, 1, static_cast<int>(std::min<long long>(left, kSliceMs)));
  }
}

int RtspReceiver::recvRTSP(int ch) {
  if (!SessionState::validChannel(ch)) return -1;
  const int sock = state_.socket(ch);
  if (sock == -1) return -1;

  // One byte stays free so the held bytes never fill the whole buffer.
  std::vector<char> buf;
  try {
    buf.assign(kReplyBufferSize, '\0');
  } catch (const std::bad_alloc&) {
    VYX_LOG(Session, "recvRTSP - no memory for the reply buffer (ch %d)", ch);
    return -1;
  }
  const std::size_t cap = buf.size() - 1;
  std::size_t held = 0;
  std::size_t headLen = 0;
  // A single deadline covers head and body, so a peer sending a byte at a time cannot stretch the
  // read past replyWait_.
  const Clock::time_point deadline = Clock::now() + replyWait_;
  auto timedOut = [&] {
    VYX_LOG(Session, "recvRTSP - no reply within %lld ms (ch %d)", static_cast<long long>(replyWait_.count()),
            ch);
    return fail();
  };

  // Head: until the empty line has arrived.
  while (headLen == 0) {
    if (held == cap) {
      VYX_LOG(Session, "recvRTSP - reply head does not fit %zu bytes", cap);
      return fail();
    }
    std::size_t got = 0;
    const Read r = receiveSome(sock, buf.data() + held, cap - held, &got, deadline);
    if (r == Read::Cancelled) return fail();
    if (r == Read::TimedOut) return timedOut();
    if (r == Read::Error) {
      VYX_LOG(Session, "recvRTSP.1 - errno: %d", errno);
      return fail();
    }
    held += got;
    std::string_view bytes(buf.data(), held);
    VYX_LOG(Session, "RECV > [%ld] %.*s\n", static_cast<long>(got),
            static_cast<int>(rtsp::printable(bytes).size()), bytes.data());
    // Closed with nothing held means the peer closed without sending any reply.
    if (r == Read::Closed && held == 0) {
      VYX_LOG(Session, "Invalid Packet Detected!!!!!!!");
      return fail();
    }
    // A reply whose first four bytes are split over two receives is still a reply.
    const bool startsRtsp = held >= kRtsp.size() ? bytes.starts_with(kRtsp) : kRtsp.starts_with(bytes);
    if (!startsRtsp) {
      if (bytes[0] == '$') return 0;  // interleaved media came instead of the reply: dropped
      VYX_LOG(Session, "Invalid Packet Detected!!!!!!!");
      return fail();
    }
    const std::size_t end = rtsp::headEnd(bytes);
    if (end != rtsp::npos) {
      // headLen marks where the body begins; body bytes received with the head are already counted
      // in held.
      headLen = end;
    } else if (r == Read::Closed) {
      VYX_LOG(Session, "recvRTSP - connection closed within the reply head (ch %d)", ch);
      return fail();
    }
  }

  // Body: as many bytes as the head's Content-Length.
  const std::string_view head(buf.data(), headLen);
  const std::size_t bodyLen = rtsp::contentLength(head);
  // Keeping need within cap means every body receive has room: a 200-byte head allows at most
  // 65535 - 200 = 65335 body bytes.
  if (bodyLen > cap - headLen) {
    VYX_LOG(Session, "recvRTSP - reply body of %zu bytes does not fit (ch %d)", bodyLen, ch);
    return fail();
  }
  const std::size_t need = headLen + bodyLen;
  while (held < need) {
    std::size_t got = 0;
    const Read r = receiveSome(sock, buf.data() + held, cap - held, &got, deadline);
    if (r == Read::Cancelled) return fail();
    if (r == Read::TimedOut) return timedOut();
    if (r == Read::Error) {
      VYX_LOG(Session, "recvRTSP.2 - errno: %d", errno);
      return fail();
    }
    if (r == Read::Closed) {
      VYX_LOG(Session, "recvRTSP - connection closed within the reply body (ch %d)", ch);
      return fail();
    }
    held += got;
  }
  // Bytes received beyond this reply are dropped with the buffer.
  return interpret(ch, head, std::string_view(buf.data(), need));
}

int RtspReceiver::interpret(int ch, std::string_view head, std::string_view reply) {
  // The reply is read by the kind of the last request sent on this channel, not by its CSeq.
  const std::int32_t command = state_.lastCommand(ch);
  switch (command) {
    case kCmdOptions: {
      // The version is parsed from the text starting at the GET_PARAMETER match, not from the
      // whole reply.
      const std::size_t p = reply.find("GET_PARAMETER");
      if (p != rtsp::npos) {
        state_.withChannel(ch, [](ChannelRecords& r) { r.m_get_parameter = true; });
        state_.setProtVersion(getProtVersion(reply.substr(p), ch));
      }
      return 0;
    }
    case kCmdDescribe: {
      // This -3 bypasses fail(), so the session error flag is left as it was.
      if (rtsp::contentLength(head) == 0) return -3;
      const bool video = reply.find("m=video") != rtsp::npos;
      const bool audio = reply.find("m=audio") != rtsp::npos;
      state_.withChannel(ch, [&](ChannelRecords& r) {
        SESSION_DESCRIPTION_PROTOCOL& sdp = r.m_sdp;
        // Counts restart at zero; video always goes to slot 0 and audio to slot 1, so an
        // audio-only reply has one field, stored in slot 1.
        sdp.cur_field = 0;
        sdp.field_count = 0;
        if (video) {
          rtsp::copyText(sdp.control[0], "video");
          ++sdp.field_count;
        }
        if (audio) {
          rtsp::copyText(sdp.control[1], "audio");
          ++sdp.field_count;
        }
      });
      return 0;
    }
    case kCmdSetup: {
      TextField id{};
      if (rtsp::sessionIdIn(reply, id)) {
        state_.withChannel(ch, [&](ChannelRecords& r) {
          // The id is kept only on a channel whose m_rtp_protocol is nonzero.
          if (r.m_rtp_protocol != 0) r.m_session = id;
        });
      }
      return 0;
    }
    case kCmdGetParameter: {
      const std::string_view body = reply.substr(head.size());
      const ReplyResult r =
          replies_.read(ch, head, ByteView(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
      // Only a refused login becomes -1; every other control-reply status returns 0.
      return r.status == ReplyStatus::LoginRefused ? -1 : 0;
    }
    case kCmdTeardown:
      return 0;
    default:
      VYX_LOG(Session, "[ ch:%d ] RTSP_UNKNOWN \n", ch);
      return 0;
  }
}

int RtspReceiver::getProtVersion(std::string_view text, int ch) {
  std::size_t match = rtsp::npos;
  const int version = rtsp::protVersionIn(text, &match);
  // Logging happens only when the matched text starts with the VYXC User-Agent; a channel out of
  // range logs command 0.
  if (match != rtsp::npos && text.substr(match).starts_with("User-Agent: VYXC-")) {
    const std::string_view shown = rtsp::printable(text.substr(match));
    const int command =
        SessionState::validChannel(ch) ? state_.lastCommand(ch) : 0;
    VYX_LOG(Session, "%d, %.*s", command, static_cast<int>(shown.size()), shown.data());
  }
  return version;
}

}  // namespace vyx
