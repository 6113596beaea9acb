/*
 * Finds a DVR's present address by asking the vendor's HTTP service. req_tarka_ddns checks both
 * addresses and builds one GET request with the typed address as Host. It takes the service's IPv4
 * address from dotted text or from resolveHost. exchange connects a non-blocking TCP socket, sends
 * with sendAll, takes one recv and hands it to parse_ddns_reply. The caller's address changes only
 * on result 0, and the optional lastErrno flag is read to stop sending and written on fatal
 * errors.
 */
#include "sites/ddns_lookup.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "common/log.h"
#include "common/settings.h"
#include "common/unique_fd.h"
#include "sites/cancellable_wait.h"

namespace vyx {
namespace {

constexpr std::chrono::milliseconds kConnectWait{3000};
constexpr std::chrono::milliseconds kSendWait{3000};
constexpr std::chrono::milliseconds kReplyWait{3000};
constexpr int kSendBufferBytes = 960;
constexpr int kRecvBufferBytes = 65536;
constexpr std::size_t kReplyBufferSize = 65536;  // one receive of at most 65,535 bytes, then a NUL
constexpr std::size_t kRequestBufferSize = 260;  // a channel's request buffer

// The typed address goes into the "Host:" request line: it must be one
// token of visible ASCII, so no CR LF can start a header of its own.
bool isHostHeaderValue(std::string_view v) {
  if (v.empty()) return false;
  // Rejects space and control bytes, DEL and every byte above ASCII, so the value cannot end the
  // header line.
  for (unsigned char c : v)
    if (c <= 0x20 || c >= 0x7F) return false;
  return true;
}

bool setOptions(int fd) {
  // If any option fails, the whole attempt fails; TCP_NODELAY sends the small request without
  // holding it back.
  const int one = 1;
  const int sndbuf = kSendBufferBytes;
  const int rcvbuf = kRecvBufferBytes;
  // SIGPIPE is suppressed per send (MSG_NOSIGNAL): Linux has no SO_NOSIGPIPE.
  return ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0 &&
         ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf) == 0 &&
         ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf) == 0;
}

// Logs the outcome of a failed readiness wait the way the RTSP connect does.
void logWaitFailure(WaitResult w) {
  if (w == WaitResult::Timeout) {
    VYX_LOG(Sites, "iVYX RTSP, SELECT TIMEOUT~~~~~~~~~ %d", 0);
    VYX_LOG(Sites, "iVYX RTSP, Timeout");
  } else if (w == WaitResult::Error) {
    VYX_LOG(Sites, "iVYX RTSP, SELECT ERROR~~~~~~~~~");
  } else if (w == WaitResult::Cancelled) {
    VYX_LOG(Sites, "iVYX RTSP, cancelled");
  }
}

// Reads the socket's pending error: true when the connection stands.
bool connectionStands(int fd) {
  int err = 0;
  socklen_t len = sizeof err;
  // After a non-blocking connect, readiness alone does not show success; SO_ERROR holds the
  // outcome, and failing to read it counts as a broken connection.
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return false;
  if (err != 0) {
    VYX_LOG(Sites, "iVYX RTSP, Connection error:%d", err);
    return false;
  }
  VYX_LOG(Sites, "iVYX RTSP, connect success, sock:%d, error:%d", fd, 0);
  return true;
}

// Sends all bytes the way the session's tcpSend does: 0 sent, -1 not
// writable in time (or cancelled), -2 session already failed or fatal error.
int sendAll(int fd, const char* data, std::size_t len, std::atomic<int>* lastErrno) {
  std::size_t sent = 0;
  while (sent < len) {
    // Checked before each chunk, so a session failure set elsewhere stops the send with -2.
    if (lastErrno && lastErrno->load() != 0) return -2;
    const WaitResult w = waitForSocket(fd, POLLOUT, kSendWait);
    if (w == WaitResult::Error) {
      VYX_LOG(Sites, "select error - tcpSend : %d", errno);
      return -1;
    }
    if (w == WaitResult::Timeout) {
      VYX_LOG(Sites, "1. tcpSend:select timeout %d", errno);
      return -1;
    }
    if (w == WaitResult::Cancelled) return -1;
    const ssize_t n = ::send(fd, data + sent, len - sent, MSG_NOSIGNAL);
    if (n >= 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    const int err = errno;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // These retry after about 20 ms of sleep and leave the session flag alone; only other errors
    // store -2.
    if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      VYX_LOG(Sites, "1. tcpSend:errno, %d", err);
      continue;
    }
    if (lastErrno) lastErrno->store(-2);
    VYX_LOG(Sites, "2, tcpSend:errno, %d", err);
    return -2;
  }
  return 0;
}

// Everything after the service address is known: connect, one request, one
// reply. The caller's buffer is written only on success.
int exchange(int channel, in_addr service, const DdnsConfig& cfg, const char* request, std::size_t requestLen,
             std::string* address, std::atomic<int>* lastErrno) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const UniqueFd owner(fd);
  if (!setOptions(fd)) return -1;
  const int flags = ::fcntl(fd, F_GETFL, 0);
  // Non-blocking is set after the options, so connect returns at once with EINPROGRESS and the
  // wait can be sliced and cancelled.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return -1;

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(cfg.servicePort);
  to.sin_addr = service;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
    VYX_LOG(Sites, "iVYX RTSP, Connect fail...");
    return -1;
  }
  // Writable or readable both end the wait; connectionStands then tells a finished connect from a
  // refused or failed one.
  WaitResult w = waitForSocket(fd, POLLIN | POLLOUT, kConnectWait);
  if (w != WaitResult::Ready) {
    logWaitFailure(w);
    VYX_LOG(Sites, "iVYX RTSP, Connect failed...");
    return -1;
  }
  if (!connectionStands(fd)) return -1;

  if (sendAll(fd, request, requestLen, lastErrno) != 0) {
    VYX_LOG(Sites, "\nreq_tarka_ddns - failed: %d", channel);
    return -1;
  }
  VYX_LOG(Sites, "\n[%d]%s", channel, request);

  // A reset during this wait also wakes it, and the second SO_ERROR check catches that.
  w = waitForSocket(fd, POLLIN, kReplyWait);
  if (w != WaitResult::Ready) {
    logWaitFailure(w);
    return -1;
  }
  if (!connectionStands(fd)) return -1;

  std::vector<char> reply(kReplyBufferSize, '\0');
  // One recv only: whatever has arrived, at most 65,535 bytes, is parsed. The last byte stays NUL
  // for the log line below.
  const ssize_t n = ::recv(fd, reply.data(), kReplyBufferSize - 1, 0);
  if (n < 0) {
    const int err = errno;
    VYX_LOG(Sites, "recv_size == SOCKET_ERROR");
    // A would-block result only fails this lookup; any other error also marks the session with -3.
    if (err != EINPROGRESS && err != EWOULDBLOCK && err != EAGAIN) {
      VYX_LOG(Sites, "errno != EINPROGRESS && errno!= EWOULDBLOCK");
      if (lastErrno) lastErrno->store(-3);
    }
    return -1;
  }
  VYX_LOG(Sites, "recv_size: %d, %s", static_cast<int>(n), reply.data());

  // A closed connection (n = 0) gives an empty reply, which parses to -1.
  DdnsReply parsed = parse_ddns_reply(std::string_view(reply.data(), static_cast<std::size_t>(n)));
  if (parsed.result == 0)
    *address = std::move(parsed.address);
  else if (parsed.result == -1)
    VYX_LOG(Sites, "[%d] DDNS reply is not a redirect to a plain host name or IPv4 address", channel);
  return parsed.result;
}

}  // namespace

DdnsConfig DdnsConfig::fromSettings() {
  return DdnsConfig{settings::kDdnsDomain, 80, DnsConfig::fromSettings()};
}

bool DdnsConfig::isDdnsAddress(std::string_view lowerCasedAddress) const {
  return !ddnsDomain.empty() && lowerCasedAddress.find(ddnsDomain) != std::string_view::npos;
}

int req_tarka_ddns(int channel, const std::string& host, const DdnsConfig& cfg, std::string& dvrAddr,
                   std::atomic<int>* lastErrno) {
  // An embedded NUL is refused because the host is passed on as C text, which would end there.
  if (host.empty() || host.size() >= kDvrAddrSize || host.find('\0') != std::string::npos) return -1;
  if (!isHostHeaderValue(dvrAddr) || dvrAddr.size() >= kDvrAddrSize) {
    VYX_LOG(Sites, "[%d] DDNS: the DVR address is not a host name", channel);
    return -1;
  }
  char request[kRequestBufferSize] = {};
  // The fixed text takes 64 bytes, so under the 259-byte limit the typed address may have at most
  // 195 characters. snprintf returns the full length it needed, which the next check compares.
  const int requestLen = std::snprintf(request, sizeof request,
                                       "GET / HTTP/1.1\r\n"
                                       "Accept: */*\r\n"
                                       "User-Agent: Mozilla/4.0\r\n"
                                       "Host: %s\r\n\r\n",
                                       dvrAddr.c_str());
  if (requestLen < 0 || static_cast<std::size_t>(requestLen) >= sizeof request) {
    VYX_LOG(Sites, "[%d] DDNS: the DVR address is too long for the request", channel);
    return -1;
  }

  in_addr service{};
  // Dotted IPv4 text is used as it is; any other name goes through resolveHost with the configured
  // DNS source.
  if (inet_pton(AF_INET, host.c_str(), &service) != 1) {
    const std::uint32_t a = resolveHost(host.c_str(), cfg.dns);
    if (a == kDnsFailure) {
      VYX_LOG(Sites, "Network access not available... 2");
      return -1;
    }
    service.s_addr = a;
  }
  std::string found;
  const int rc =
      exchange(channel, service, cfg, request, static_cast<std::size_t>(requestLen), &found, lastErrno);
  // found is written only by a 0 result, so on failure the caller keeps the address as typed.
  if (rc == 0) dvrAddr = std::move(found);
  return rc;
}

int req_tarka_ddns(int channel, const char* host, const DdnsConfig& cfg, char* dvrAddr,
                   std::atomic<int>* lastErrno) {
  if (!host || !dvrAddr) return -1;
  // strnlen stops at 259 bytes, so an unterminated buffer is read no further.
  std::string addr(dvrAddr, strnlen(dvrAddr, kDvrAddrSize - 1));
  const int rc = req_tarka_ddns(channel, std::string(host), cfg, addr, lastErrno);
  if (rc == 0) {
    // Zeroing all 260 bytes first keeps the copy terminated, since a parsed address has at most
    // 259 characters.
    std::memset(dvrAddr, 0, kDvrAddrSize);
    std::memcpy(dvrAddr, addr.data(), addr.size());  // at most 259 characters
  }
  return rc;
}

}  // namespace vyx
