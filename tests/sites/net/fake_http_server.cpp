/*
 * Runs a scripted HTTP service on loopback, serving one connection at a time on a background
 * thread. run() polls the listening socket in 20 ms slices, counts and accepts each connection,
 * and hands it to serve(). serve() reads until the blank line that ends the headers, records the
 * request, then sends the canned reply or stays silent. The stop flag set by the destructor ends
 * every loop, and the thread is joined before the listening socket is closed.
 */
#include "fake_http_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace vyx::test {

FakeHttpServer::FakeHttpServer(std::string reply) : reply_(std::move(reply)) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("socket");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 4) != 0)
    throw std::runtime_error("bind/listen");
  socklen_t len = sizeof a;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { run(); });
}

FakeHttpServer::~FakeHttpServer() {
  stop_ = true;
  thread_.join();
  ::close(listenFd_);
}

std::vector<std::string> FakeHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void FakeHttpServer::run() {
  pthread_setname_np(pthread_self(), "fake-http");
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    // The connection is counted before it is read, so a client that connects and sends nothing
    // still shows in connections().
    const int conn = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) continue;
    ++connections_;
    serve(conn);
    ::close(conn);
  }
}

void FakeHttpServer::serve(int conn) {
  std::string request;
  char buf[1024];
  // Reading ends at the first CR LF CR LF, at peer close or error, or when the server stops; no
  // body is read.
  while (!stop_ && request.find("\r\n\r\n") == std::string::npos) {
    pollfd p{conn, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    const ssize_t n = ::recv(conn, buf, sizeof buf, 0);
    if (n <= 0) break;
    request.append(buf, static_cast<std::size_t>(n));
  }
  {
    std::lock_guard lock(mutex_);
    // The request is recorded even when partial or empty, so each accepted connection adds exactly
    // one entry.
    requests_.push_back(request);
  }
  // With an empty reply the connection is held open in 10 ms sleeps until destruction, which is
  // what the timeout and cancellation tests wait against.
  if (reply_.empty()) {
    while (!stop_) ::usleep(10000);
    return;
  }
  ::send(conn, reply_.data(), reply_.size(), MSG_NOSIGNAL);
}

}  // namespace vyx::test
