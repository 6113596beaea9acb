// A scripted DNS server on 127.0.0.1 (UDP, port chosen by the system). For
// each query it receives it sends the datagrams its responder returns, each
// either from its own port or from a second socket (to test that the
// resolver only takes the queried server's reply).
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dns_test_messages.h"

namespace vyx::test {

struct Datagram {
  Bytes bytes;
  bool fromOtherPort = false;
};

class FakeDnsServer {
 public:
  using Responder = std::function<std::vector<Datagram>(const Bytes& query)>;

  explicit FakeDnsServer(Responder responder);
  ~FakeDnsServer();
  FakeDnsServer(const FakeDnsServer&) = delete;
  FakeDnsServer& operator=(const FakeDnsServer&) = delete;

  std::uint16_t port() const { return port_; }
  // The queries received so far.
  std::vector<Bytes> queries() const;

  // Copies the query's identifier into a reply.
  static Bytes withQueryId(Bytes reply, const Bytes& query);
  // A server that knows one name: a query for `host` (as written) gets
  // `address`, any other name an answer without records.
  static Responder knowing(const std::string& host, const char* address);

 private:
  void run();

  Responder responder_;
  int fd_ = -1;
  int otherFd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<Bytes> queries_;  // guarded by mutex_
  std::thread thread_;
};

}  // namespace vyx::test
