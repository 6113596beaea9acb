// Sends a whole request on a non-blocking socket (tcpSend). Once the session
// has failed (m_last_errno not 0) nothing more is sent. Each wait for the
// socket to take data lasts at most 3 seconds, taken in 100 ms slices that look
// at the session error flag and the calling thread's cancel token.
// Any sending thread; callers serialise sends per channel (ChannelSender).
#pragma once
#include <cstddef>
#include <cstdint>

#include "session/session_state.h"

namespace vyx {

class TcpSender {
 public:
  static constexpr int kWritableWaitMs = 3000;

  explicit TcpSender(SessionState& state) : state_(state) {}

  // 0 all bytes sent; -1 the socket did not take data within 3 seconds (or the
  // calling thread was cancelled while waiting); -2 no socket, the session had
  // already failed, or a fatal send error (which sets m_last_errno to -2).
  int tcpSend(int sock, const std::uint8_t* bytes, std::size_t len);

 private:
  SessionState& state_;
};

}  // namespace vyx
