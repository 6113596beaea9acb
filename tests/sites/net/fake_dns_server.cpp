/*
 * Runs a scripted UDP DNS server on loopback in a background thread. The constructor binds the
 * main socket, whose system-chosen port the tests use, and a second socket used only as the source
 * of datagrams marked fromOtherPort, then starts run(). run() polls in 20 ms slices so it notices
 * the stop flag, records each query under the mutex, and sends the responder's datagrams back to
 * the query's sender. The destructor sets the flag and joins the thread before closing both
 * sockets, so the thread never touches a closed descriptor.
 */
#include "fake_dns_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace vyx::test {
namespace {

// sin_port is left zero so the system picks a free port; getsockname reads it back, converted to
// host order for the caller.
int bindLoopbackUdp(std::uint16_t* port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("bind");
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

}  // namespace

FakeDnsServer::FakeDnsServer(Responder responder) : responder_(std::move(responder)) {
  fd_ = bindLoopbackUdp(&port_);
  std::uint16_t otherPort = 0;
  // The second socket's port is discarded: datagrams sent from it only need to come from somewhere
  // other than port_.
  otherFd_ = bindLoopbackUdp(&otherPort);
  thread_ = std::thread([this] { run(); });
}

FakeDnsServer::~FakeDnsServer() {
  stop_ = true;
  thread_.join();
  ::close(fd_);
  ::close(otherFd_);
}

std::vector<Bytes> FakeDnsServer::queries() const {
  std::lock_guard lock(mutex_);
  return queries_;
}

// Only the first two bytes are overwritten; a reply or query shorter than two bytes leaves the
// reply unchanged.
Bytes FakeDnsServer::withQueryId(Bytes reply, const Bytes& query) {
  if (reply.size() >= 2 && query.size() >= 2) {
    reply[0] = query[0];
    reply[1] = query[1];
  }
  return reply;
}

FakeDnsServer::Responder FakeDnsServer::knowing(const std::string& host, const char* address) {
  const Bytes known = question(host);
  const std::string addr = address;
  return [known, host, addr](const Bytes& q) {
    // The question section is compared byte for byte, so a name differing only in letter case
    // counts as unknown.
    const bool asked = q.size() > 12 && Bytes(q.begin() + 12, q.end()) == known;
    const Bytes reply = asked ? simpleReply(0, host, addr.c_str())
                              : cat({header(0, 0), Bytes(q.begin() + std::min<std::size_t>(12, q.size()), q.end())});
    return std::vector<Datagram>{{withQueryId(reply, q)}};
  };
}

void FakeDnsServer::run() {
  pthread_setname_np(pthread_self(), "fake-dns");
  // 65536 bytes holds any UDP payload, so no query is cut short.
  Bytes buf(65536);
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    const ssize_t n =
        ::recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0) continue;
    Bytes query(buf.begin(), buf.begin() + n);
    {
      std::lock_guard lock(mutex_);
      queries_.push_back(query);
    }
    // The responder runs on this thread outside the lock, and each reply goes to the address the
    // query came from.
    for (const Datagram& d : responder_(query))
      ::sendto(d.fromOtherPort ? otherFd_ : fd_, d.bytes.data(), d.bytes.size(), 0,
               reinterpret_cast<sockaddr*>(&from), fromLen);
  }
}

}  // namespace vyx::test
