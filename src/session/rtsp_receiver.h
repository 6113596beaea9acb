// The synchronous RTSP reader of a session driver (recvRTSP): reads the reply
// to the last request on a channel and applies it by the channel's pending
// request kind (m_last_command): protocol version and GET_PARAMETER support
// from OPTIONS, the streams from DESCRIBE, the session id from SETUP, and
// control replies (ControlReplyReader, synchronous kind).
//
// Waits for bytes with poll() in slices of 100 ms that look at the calling
// thread's cancel token. One reply may take at most the reply wait
// (settings::kReplyWaitMs unless set): a peer that takes the connection and
// never answers fails the read with -3. Runs on the session driver's thread,
// one call at a time per channel; setReplyWait() before a session.
#pragma once
#include <chrono>
#include <cstddef>
#include <string_view>

#include "session/control_reply_reader.h"
#include "session/session_state.h"

namespace vyx {

class RtspReceiver {
 public:
  explicit RtspReceiver(SessionState& state);

  // 0 reply handled (or interleaved media came first and was dropped);
  // -1 no socket, no memory for the reply, or the login was refused; -3 no
  // valid reply (m_last_errno is then -3, except for a DESCRIBE reply without
  // a body).
  int recvRTSP(int ch);

  void setReplyWait(std::chrono::milliseconds wait) { replyWait_ = wait; }
  std::chrono::milliseconds replyWait() const { return replyWait_; }

  // The protocol version announced in an OPTIONS reply (see rtsp::protVersionIn),
  // logging the matched text with the channel's pending request kind.
  int getProtVersion(std::string_view text, int ch);

 private:
  using Clock = std::chrono::steady_clock;
  enum class Read { Bytes, Closed, Cancelled, TimedOut, Error };
  Read receiveSome(int sock, char* at, std::size_t room, std::size_t* got, Clock::time_point deadline);
  int fail();
  int interpret(int ch, std::string_view head, std::string_view reply);

  SessionState& state_;
  ControlReplyReader replies_;
  std::chrono::milliseconds replyWait_;
};

}  // namespace vyx
