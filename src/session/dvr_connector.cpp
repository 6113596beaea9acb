/*
 * Opens one TCP connection to the DVR with a bounded, cancellable wait. connectToDvr uses the
 * device address cached in SessionState when one is set. Otherwise it resolves the name, parsing a
 * dotted IPv4 directly or calling the set resolver with the start's DNS choice or the session's
 * settings, and caches the result. It then sets up a non-blocking socket, starts connect, and
 * polls until the socket is ready, time runs out or the thread is cancelled; SO_ERROR is checked
 * before the socket is returned.
 */
#include "session/dvr_connector.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "common/cancel.h"
#include "common/log.h"

namespace vyx {
namespace {

// Marks both a name the resolver could not resolve and an uncached device address, since a stored
// -1 becomes this value after the unsigned cast.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;
constexpr int kSliceMs = 100;

bool setUp(int sock) {
  int on = 1;
  int sndbuf = 5120;
  int rcvbuf = 65536;
  // No SIGPIPE: every send passes MSG_NOSIGNAL (Linux has no per-socket option).
  if (setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) return false;
  if (setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf) != 0) return false;
  if (setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf) != 0) return false;
  int flags = fcntl(sock, F_GETFL, 0);
  // Non-blocking is set last, so connect returns EINPROGRESS instead of blocking for the kernel's
  // own timeout.
  return flags >= 0 && fcntl(sock, F_SETFL, flags | O_NONBLOCK) == 0;
}

enum class Wait { Ready, Timeout, Error, Cancelled };

// Up to 3 seconds for the connect to finish, 100 ms at a time.
Wait waitConnected(int sock) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(DvrConnector::kConnectWaitMs);
  for (;;) {
    if (currentThreadCancelled()) return Wait::Cancelled;
    // Each poll waits at most 100 ms or the time left, whichever is less. Example: with 250 ms
    // left, the waits are 100, 100, then 50.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0) return Wait::Timeout;
    pollfd p{sock, POLLIN | POLLOUT, 0};
    int n = poll(&p, 1, static_cast<int>(left < kSliceMs ? left : kSliceMs));
    // Any ready event counts here, and the SO_ERROR check afterwards decides whether the
    // connection succeeded.
    if (n > 0) return Wait::Ready;
    // EINTR loops again, which rechecks cancellation and the deadline.
    if (n < 0 && errno != EINTR) return Wait::Error;
  }
}

}  // namespace

DvrConnector::DvrConnector(SessionState& state) : state_(state), resolve_(resolveHost) {}

void DvrConnector::setDnsResolve(DnsResolve resolve) {
  // An empty function restores resolveHost, so resolve_ always holds a callable.
  resolve_ = resolve ? std::move(resolve) : DnsResolve(resolveHost);
}

bool DvrConnector::resolve(const char* addr, std::uint32_t* out) {
  in_addr parsed{};
  // inet_aton already gives network byte order, the same order the resolver returns.
  if (inet_aton(addr, &parsed) != 0) {
    *out = parsed.s_addr;
    return true;
  }
  const std::optional<DnsConfig> chosen = state_.dnsChoice();
  const std::uint32_t a = resolve_(addr, chosen ? *chosen : dns_);
  if (a == kNone) return false;
  *out = a;
  return true;
}

int DvrConnector::connectToDvr(const char* addr, int port) {
  if (!addr || !*addr) return -1;
  if (port <= 0 || port > 65535) return -1;

  // Resolution runs only while the cached address is unset, so later channels of the session reuse
  // the first channel's address without another lookup.
  std::uint32_t ip = static_cast<std::uint32_t>(state_.deviceAddr());
  if (ip == kNone) {
    if (!resolve(addr, &ip)) {
      VYX_LOG(Session, "Network access not available... 1");
      return -1;
    }
    state_.setDeviceAddr(static_cast<std::int32_t>(ip));
  }

  int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return -1;
  if (!setUp(sock)) {
    close(sock);
    return -1;
  }

  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<std::uint16_t>(port));
  sa.sin_addr.s_addr = ip;
  const int ret = connect(sock, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  if (ret != 0 && errno != EINPROGRESS) {
    VYX_LOG(Session, "iVYX-H, Connect fail...");
    close(sock);
    return -1;
  }

  const Wait w = waitConnected(sock);
  if (w == Wait::Cancelled) {
    VYX_LOG(Session, "connectToDvr: cancelled");
    close(sock);
    return -1;
  }
  if (w != Wait::Ready) {
    if (w == Wait::Error) {
      VYX_LOG(Session, "Kestra Viewer, SELECT ERROR~~~~~~~~~");
    } else {
      VYX_LOG(Session, "Kestra Viewer, SELECT TIMEOUT~~~~~~~~~ %d", 0);
      VYX_LOG(Session, "Kestra Viewer, Timeout");
    }
    // A connect that returned 0 at once keeps its socket even when the wait reported a timeout or
    // an error.
    if (ret == 0) {
      VYX_LOG(Session, "Kestra Viewer, ret == 0");
      return sock;
    }
    VYX_LOG(Session, "Kestra Viewer, Connect failed...");
    close(sock);
    return -1;
  }

  int error = 0;
  socklen_t len = sizeof error;
  if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &len) != 0) {
    close(sock);
    return -1;
  }
  if (error != 0) {
    VYX_LOG(Session, "Kestra Viewer, Connection error:%d", error);
    close(sock);
    return -1;
  }
  VYX_LOG(Session, "Kestra Viewer, connect success, sock:%d, error:%d", sock, 0);
  return sock;
}

}  // namespace vyx
