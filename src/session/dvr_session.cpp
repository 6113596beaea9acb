/*
 * Builds and sends a session's RTSP requests and binary GET_PARAMETER control commands per
 * channel, and closes channel sockets. Each request runs under the channel sender's mutex. It
 * snapshots the DVR address and the channel records into a RequestTarget and writes into the
 * channel's send buffer with CSeq one above the last. Only after a successful build does it
 * advance the sequence and set the channel's last command, before tcpSend. A failed send resets
 * the last command to none.
 */
#include "session/dvr_session.h"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "common/log.h"
#include "session/control_envelope.h"
#include "session/rtsp_text.h"

namespace vyx {

DvrSession::DvrSession() : connector_(state_), sender_(state_), receiver_(state_) {}

// Copies the channel fields under SessionState's lock, so the request writer works from one
// consistent snapshot.
RequestTarget DvrSession::target(int ch, const TextField& addr) const {
  RequestTarget t;
  t.addr = rtsp::textOf(addr);
  t.port = state_.dvrPort();
  state_.withChannel(ch, [&](const ChannelRecords& r) {
    t.ch = r.m_ch;
    t.islive = r.m_islive;
    t.bLogin = r.m_bLogin;
    t.device = r.m_device;
  });
  return t;
}

// Builds the request under the channel's sender mutex, counts its CSeq, and
// sends it. m_last_command is set before the send, so a receive thread never
// reads the reply under the previous request's kind.
int DvrSession::sendRequest(int ch, RtspCommand kind, const char* errorLine, const Build& build) {
  if (!SessionState::validChannel(ch)) return -1;
  ChannelSender& s = state_.sender(ch);
  std::lock_guard lock(s.mutex);
  const TextField addr = state_.dvrAddrText();
  const RequestTarget t = target(ch, addr);
  RequestWriter w(s.m_send_buffer);
  // The builder is given m_rtsp_seq + 1, but the counter advances only after the build succeeds.
  // Example: after CSeq 4, a request that does not fit is written with 5 and refused, and the next
  // attempt uses 5 again.
  if (!build(w, t, s.m_rtsp_seq + 1)) {
    VYX_LOG(Session, "[ ch:%d ] request refused: it does not fit %zu bytes", ch, kSendBufferSize);
    // A refused build clears the last command, so no reply is read under this request's kind.
    state_.setLastCommand(ch, kCmdNone);
    if (errorLine) VYX_LOG(Session, errorLine, ch);
    return -1;
  }
  ++s.m_rtsp_seq;
  state_.setLastCommand(ch, kind);
  // The CSeq stays counted even when the send then fails.
  if (sender_.tcpSend(state_.socket(ch), w.data(), w.size()) != 0) {
    state_.setLastCommand(ch, kCmdNone);
    if (errorLine) VYX_LOG(Session, errorLine, ch);
    return -1;
  }
  return 0;
}

int DvrSession::OPTION(int ch) {
  return sendRequest(ch, kCmdOptions, nullptr,
                     [](RequestWriter& w, const RequestTarget& t, std::uint32_t cseq) {
                       return rtsp::writeOptions(w, t, cseq);
                     });
}

int DvrSession::DESCRIBE(int ch) {
  return sendRequest(ch, kCmdDescribe, "[ ch:%d ] DESCRIBE error \n",
                     [](RequestWriter& w, const RequestTarget& t, std::uint32_t cseq) {
                       return rtsp::writeDescribe(w, t, cseq);
                     });
}

int DvrSession::PLAY(int ch) {
  const TextField session0 = state_.session(0);  // channel 0's session id on every channel
  return sendRequest(ch, kCmdPlay, "[ ch:%d ] PLAY error.\n",
                     [&](RequestWriter& w, const RequestTarget& t, std::uint32_t cseq) {
                       return rtsp::writePlay(w, t, cseq, rtsp::textOf(session0));
                     });
}

int DvrSession::SETUP(int ch) {
  if (!SessionState::validChannel(ch)) return -1;
  // SETUP and TEARDOWN both name the stream at cur_field and move it on, so
  // consecutive SETUPs walk through the streams DESCRIBE found.
  return sendRequest(ch, kCmdSetup, "[ ch:%d ] SETUP error \n",
                     [&](RequestWriter& w, const RequestTarget& t, std::uint32_t cseq) {
                       return state_.withChannel(ch, [&](ChannelRecords& r) {
                         SESSION_DESCRIPTION_PROTOCOL& sdp = r.m_sdp;
                         // A cur_field past the last stream refuses the build, which sendRequest
                         // logs with the SETUP or TEARDOWN error line.
                         if (sdp.cur_field < 0 || sdp.cur_field >= kMaxSdpStreams) return false;
                         const TextField control = sdp.control[static_cast<std::size_t>(sdp.cur_field)];
                         if (!rtsp::writeSetup(w, t, cseq, rtsp::textOf(control))) return false;
                         // The index advances only when the request was written, but before the
                         // send, so a send that then fails still moves on to the next stream.
                         ++sdp.cur_field;
                         return true;
                       });
                     });
}

int DvrSession::TEARDOWN(int ch) {
  if (!SessionState::validChannel(ch)) return -1;
  return sendRequest(ch, kCmdTeardown, "[ ch:%d ] TEARDOWN error \n",
                     [&](RequestWriter& w, const RequestTarget& t, std::uint32_t cseq) {
                       return state_.withChannel(ch, [&](ChannelRecords& r) {
                         SESSION_DESCRIPTION_PROTOCOL& sdp = r.m_sdp;
                         if (sdp.cur_field < 0 || sdp.cur_field >= kMaxSdpStreams) return false;
                         const TextField control = sdp.control[static_cast<std::size_t>(sdp.cur_field)];
                         if (!rtsp::writeTeardown(w, t, cseq, rtsp::textOf(control))) return false;
                         ++sdp.cur_field;
                         return true;
                       });
                     });
}

// Returns 0 on success and -1 on a build or send failure. It returns -2 for an invalid channel,
// and also for a tcpSend result other than 0 or -1, in which case the previous last command is
// restored.
int DvrSession::GET_PARAMETER(int ch, int code, const RecordFill& fill) {
  if (!SessionState::validChannel(ch)) return -2;
  ChannelSender& s = state_.sender(ch);
  std::lock_guard lock(s.mutex);

  const TextField session0 = state_.session(0);
  const TextField addr = state_.dvrAddrText();
  const TextField id = state_.dvrIdText();
  const TextField pwd = state_.dvrPwdText();
  ControlRequest req;
  req.code = code;
  req.protVersion = state_.protVersion();
  req.sessionValue = rtsp::sessionValue(session0);
  req.id = rtsp::textOf(id);
  req.pwd = rtsp::textOf(pwd);

  if (code == ASK_LOGIN) VYX_LOG(Session, "[%d]cmd == ASK_LOGIN", ch);
  const std::size_t bodyLen = ControlEnvelope::bodyLength(code, req.protVersion);
  // 64 bytes holds the largest bodyLength, the 56 of ASK_LOGIN.
  std::array<std::uint8_t, 64> body{};
  int ptzCmd = 0;
  state_.withChannel(ch, [&](ChannelRecords& r) {
    // fill runs under the same lock and before write, so the parameters it sets are the ones
    // encoded. A login also clears the stored login parameters, ready for readLogin to fill them.
    if (fill) fill(r);
    if (code == ASK_LOGIN) r.m_loginParam = tLOGIN_PARAM{};
    ptzCmd = r.m_ptzParam.cmd;
    ControlEnvelope::write(body.data(), req, r);
  });
  if (code == ASK_PTZCONTROL) VYX_LOG(Session, "Send Ptz Request : %d", ptzCmd);

  RequestWriter w(s.m_send_buffer);
  const RequestTarget t = target(ch, addr);
  // The head carries bodyLen as the body length. With bodyLen 0 (an unknown code), only the head
  // is sent.
  bool built = rtsp::writeGetParameterHead(w, t, s.m_rtsp_seq + 1, code, rtsp::textOf(session0), bodyLen);
  if (built && bodyLen > 0) {
    std::uint8_t* p = w.reserve(bodyLen);
    if (p) std::memcpy(p, body.data(), bodyLen);
    built = p != nullptr;
  }
  // The body may hold the password: nothing of it stays in memory after use.
  std::memset(body.data(), 0, body.size());
  if (!built) {
    VYX_LOG(Session, "[ ch:%d ] request refused: it does not fit %zu bytes", ch, kSendBufferSize);
    VYX_LOG(Session, "[ ch:%d ] GET_PARAMETER error \n", ch);
    state_.setLastCommand(ch, kCmdNone);
    return -1;
  }
  ++s.m_rtsp_seq;
  // The exchange keeps the old command, so an unexpected send result can put it back.
  const std::int32_t previous = state_.exchangeLastCommand(ch, kCmdGetParameter);
  const int r = sender_.tcpSend(state_.socket(ch), w.data(), w.size());
  // After a login send the whole send buffer is zeroed, because it held the credentials.
  if (code == ASK_LOGIN) s.m_send_buffer.fill(0);
  if (r == -1) {
    VYX_LOG(Session, "[ ch:%d ] GET_PARAMETER error \n", ch);
    state_.setLastCommand(ch, kCmdNone);
    return -1;
  }
  if (r != 0) {
    state_.setLastCommand(ch, previous);
    return -2;
  }
  return 0;
}

namespace {

// Closes a channel's socket at once (lingering 0: the close resets the
// connection) and sets it to -1.
void resetSocket(SessionState& state, int ch) {
  // Returns at once when the channel has no socket, so repeated calls close nothing.
  const int sock = state.takeSocket(ch);
  if (sock == -1) return;
  linger lg{1, 0};
  setsockopt(sock, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  shutdown(sock, SHUT_RDWR);
  close(sock);
  VYX_LOG(Session, "close socket - %d", ch);
}

}  // namespace

void DvrSession::closeAllSockets() {
  // Unlike giveUpChannel, this does not take the senders' mutexes.
  for (int ch = 0; ch < kChannels; ++ch) resetSocket(state_, ch);
}

void DvrSession::giveUpChannel(int ch) {
  if (!SessionState::validChannel(ch)) return;
  // The channel is marked given up before the sender mutex is taken, and the socket closes only
  // once any request in progress on that channel has left the mutex.
  state_.markGivenUp(ch);
  std::lock_guard lock(state_.sender(ch).mutex);
  resetSocket(state_, ch);
}

}  // namespace vyx
