// A scripted HTTP service on 127.0.0.1 (TCP, port chosen by the system) for
// the DDNS lookup: it accepts connections, reads each request up to its
// empty line, then sends the canned reply in one write and closes, or, when
// the reply is empty, stays silent until it is destroyed.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vyx::test {

class FakeHttpServer {
 public:
  explicit FakeHttpServer(std::string reply);
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  // Requests received so far (one per connection, as read).
  std::vector<std::string> requests() const;
  int connections() const { return connections_.load(); }

 private:
  void run();
  void serve(int conn);

  std::string reply_;
  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;  // guarded by mutex_
  std::thread thread_;
};

}  // namespace vyx::test
