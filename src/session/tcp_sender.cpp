/*
 * Sends a buffer in chunks on a non-blocking socket. Before each send, waitWritable polls in 100
 * ms slices until the socket is writable, the 3 s limit passes, the shared SessionState records a
 * failure or the thread's cancel token is set. tcpSend turns each outcome into its 0, -1 or -2
 * result.
 */
#include "session/tcp_sender.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "common/cancel.h"
#include "common/log.h"

namespace vyx {
namespace {

constexpr int kSliceMs = 100;
using std::chrono::milliseconds;

enum class Wait { Ready, NotReady, Timeout, Error, Failed, Cancelled };

Wait waitWritable(int sock, const SessionState& state) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + milliseconds(TcpSender::kWritableWaitMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - clock::now()).count();
    if (left <= 0) return Wait::Timeout;
    pollfd p{sock, POLLOUT, 0};
    int n = poll(&p, 1, static_cast<int>(left < kSliceMs ? left : kSliceMs));
    // Error and hang-up count as Ready, so the following send reports the failure itself; any
    // other revents gives NotReady.
    if (n > 0) return (p.revents & (POLLOUT | POLLERR | POLLHUP)) ? Wait::Ready : Wait::NotReady;
    if (n < 0 && errno != EINTR) return Wait::Error;
    if (state.lastErrno() != 0) return Wait::Failed;
    if (currentThreadCancelled()) return Wait::Cancelled;
  }
}

}  // namespace

int TcpSender::tcpSend(int sock, const std::uint8_t* bytes, std::size_t len) {
  if (sock == -1) return -2;
  std::size_t sent = 0;
  while (sent < len) {
    // Checked before every chunk, so a failure recorded by another thread stops the send between
    // chunks.
    if (state_.lastErrno() != 0) return -2;
    switch (waitWritable(sock, state_)) {
      case Wait::Error:
        VYX_LOG(Session, "select error - tcpSend : %d", errno);
        return -1;
      case Wait::Timeout:
        VYX_LOG(Session, "1. tcpSend:select timeout %d", errno);
        return -1;
      case Wait::Cancelled:
        VYX_LOG(Session, "tcpSend: cancelled while waiting");
        return -1;
      case Wait::Failed:
        return -2;
      case Wait::NotReady:
        VYX_LOG(Session, "not ready - tcpSend: %d", sock);
        std::this_thread::sleep_for(milliseconds(10));
        // Each NotReady leads to a new waitWritable call with a fresh 3 s deadline.
        continue;
      case Wait::Ready:
        break;
    }
    ssize_t n = send(sock, bytes + sent, len - sent, MSG_NOSIGNAL);
    if (n >= 0) {
      // After a short send the loop goes on from the first unsent byte.
      sent += static_cast<std::size_t>(n);
      continue;
    }
    const int err = errno;
    // EINTR retries at once and EAGAIN sleeps and retries; any other error fails the whole
    // session.
    if (err == EINTR) continue;
    std::this_thread::sleep_for(milliseconds(10));
    if (err == EAGAIN || err == EWOULDBLOCK) {
      std::this_thread::sleep_for(milliseconds(10));
      VYX_LOG(Session, "1. tcpSend:errno, %d", err);
      continue;
    }
    state_.failSession(-2);
    VYX_LOG(Session, "2, tcpSend:errno, %d", err);
    return -2;
  }
  return 0;
}

}  // namespace vyx
