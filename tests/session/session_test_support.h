// Small fixtures shared by the session tests: a local socket pair standing in
// for a channel's connection, a scripted DVR peer on 127.0.0.1, and the
// captured log (tests/support).
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "log_capture.h"

namespace vyx::test {

// What is waiting on a socket, read without blocking.
inline std::string drain(int fd, int waitMs = 0) {
  std::string out;
  char buf[4096];
  if (waitMs > 0) {
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, waitMs);
  }
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

inline void sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// A connected pair of local stream sockets: `local` goes into m_socks (non-blocking
// as the session's sockets are), `peer` plays the DVR.
struct SocketPair {
  int local = -1;
  int peer = -1;
  SocketPair() {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) == 0) {
      local = sv[0];
      peer = sv[1];
      fcntl(local, F_SETFL, fcntl(local, F_GETFL, 0) | O_NONBLOCK);
    }
  }
  ~SocketPair() {
    if (local >= 0) close(local);
    if (peer >= 0) close(peer);
  }
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;
};

// A TCP listener on 127.0.0.1 with an ephemeral port.
struct Listener {
  int fd = -1;
  int port = 0;
  explicit Listener(int backlog = 16, bool listening = true) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    if (listening) listen(fd, backlog);
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin_port);
  }
  ~Listener() {
    if (fd >= 0) close(fd);
  }
  // Accepts one connection, waiting at most `waitMs`; -1 when none came.
  int accept(int waitMs = 2000) const {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return -1;
    return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  }
};

// One step of a scripted DVR: wait, then write bytes.
struct Step {
  int delayMs = 0;
  std::string bytes;
};

// Plays steps on an accepted connection on its own thread; closes the
// connection at the end when asked to, otherwise keeps it open until destroyed.
class ScriptedPeer {
 public:
  ScriptedPeer(int fd, std::vector<Step> steps, bool closeAtEnd)
      : fd_(fd), thread_([this, steps = std::move(steps), closeAtEnd] {
          for (const Step& s : steps) {
            std::this_thread::sleep_for(std::chrono::milliseconds(s.delayMs));
            sendAll(fd_, s.bytes);
          }
          if (closeAtEnd) shutdown(fd_, SHUT_WR);
        }) {}
  ~ScriptedPeer() {
    thread_.join();
    close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
  std::thread thread_;
};

inline std::string_view kUa() {
  return "User-Agent: VYX client for Mac by network team\r\n";
}

}  // namespace vyx::test
