// The client's side of the DVR wire for one panel: its session state and the
// operations on it, shared by the live and the playback sessions.
//
//   connectToDvr      open a channel's connection            session driver
//   recvRTSP          read and apply one reply synchronously session driver
//   OPTION, DESCRIBE, SETUP, PLAY, TEARDOWN, GET_PARAMETER
//                     build a request in the channel's 260-byte buffer and
//                     send it whole                          any thread
//   tcpSend           send bytes on a socket                 any thread
//   getProtVersion, isSearchTransfer2                        any thread
//   closeAllSockets   end of a session                       session driver,
//                                                            after the receive
//                                                            and send threads
//                                                            have stopped
//
// Building and sending on one channel is serialised by that channel's sender
// mutex, so the driver, the receive and send loops and the main thread may send
// on the same channel. A sender can block up to 3 seconds in tcpSend (socket
// not taking data), holding its channel's mutex meanwhile.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "session/dvr_connector.h"
#include "session/rtsp_receiver.h"
#include "session/rtsp_requests.h"
#include "session/session_state.h"
#include "session/tcp_sender.h"

namespace vyx {

class DvrSession {
 public:
  // Fills a channel's records just before a command is built from them, under
  // the session's mutex (for example `video` of m_liveParam).
  using RecordFill = std::function<void(ChannelRecords&)>;

  DvrSession();
  DvrSession(const DvrSession&) = delete;
  DvrSession& operator=(const DvrSession&) = delete;

  SessionState& state() { return state_; }
  const SessionState& state() const { return state_; }

  // Name resolution (set before a session, main thread): the session's DNS
  // settings (the operating system's resolver until set), and the resolver
  // function (resolveHost; tests give their own).
  void setDnsConfig(DnsConfig dns) { connector_.setDnsConfig(std::move(dns)); }
  void setDnsResolve(DnsResolve resolve) { connector_.setDnsResolve(std::move(resolve)); }

  // Start of a session; see SessionState::resetForSession.
  void resetForSession(StreamKind kind) { state_.resetForSession(kind); }

  int connectToDvr(const char* addr, int port) { return connector_.connectToDvr(addr, port); }
  int tcpSend(int sock, const std::uint8_t* bytes, std::size_t len) {
    return sender_.tcpSend(sock, bytes, len);
  }
  int recvRTSP(int ch) { return receiver_.recvRTSP(ch); }
  // Longest wait for one reply of recvRTSP (settings::kReplyWaitMs unless
  // set); before a session.
  void setReplyWait(std::chrono::milliseconds wait) { receiver_.setReplyWait(wait); }
  std::chrono::milliseconds replyWait() const { return receiver_.replyWait(); }

  // 0 sent; -1 not sent (request refused because it would not fit its 260
  // bytes, no socket, session failed, or the send failed): m_last_command 0.
  int OPTION(int ch);
  int DESCRIBE(int ch);
  int SETUP(int ch);  // the channel's next stream: control[cur_field], then cur_field + 1
  int PLAY(int ch);
  int TEARDOWN(int ch);

  // A control command in a GET_PARAMETER request. 0 sent (m_last_command 16);
  // -1 not sent in time, or the request would not fit (m_last_command 0);
  // -2 no socket, the session has failed, or a fatal send error
  // (m_last_command unchanged). `fill`, when given, runs first.
  int GET_PARAMETER(int ch, int code, const RecordFill& fill = {});

  int getProtVersion(std::string_view text, int ch) { return receiver_.getProtVersion(text, ch); }
  bool isSearchTransfer2() const { return state_.protVersion() > 7; }

  // Closes every channel's socket at once (lingering 0: the close resets the
  // connection) and sets it to -1.
  void closeAllSockets();
  // Gives up a further channel during the session (receive thread): marks it
  // (m_givenUp) and closes its socket under the channel's sender mutex, so no
  // sender is left holding the closed socket number.
  void giveUpChannel(int ch);

 private:
  using Build = std::function<bool(RequestWriter&, const RequestTarget&, std::uint32_t cseq)>;
  int sendRequest(int ch, RtspCommand kind, const char* errorLine, const Build& build);
  RequestTarget target(int ch, const TextField& addr) const;

  SessionState state_;
  DvrConnector connector_;
  TcpSender sender_;
  RtspReceiver receiver_;
};

}  // namespace vyx
