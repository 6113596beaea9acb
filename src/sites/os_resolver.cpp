/*
 * Runs getaddrinfo on a detached helper thread while the caller waits on a condition variable,
 * waking at least every 100 ms to check its cancel token. The caller and the helper share the
 * Lookup object through shared_ptr, so it outlives whichever side finishes first. A cancelled
 * caller returns kNone, and the helper later stores its result in that object, where it goes
 * unread. When no thread can be started, the lookup runs on the caller without any cancellation.
 */
#include "sites/os_resolver.h"

#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "common/cancel.h"

namespace vyx {
namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;
constexpr auto kSlice = std::chrono::milliseconds(100);

std::uint32_t lookup(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return kNone;
  std::uint32_t addr = kNone;
  // Takes the first IPv4 entry; its s_addr is already in network byte order.
  for (addrinfo* p = res; p; p = p->ai_next) {
    if (p->ai_family == AF_INET && p->ai_addrlen >= sizeof(sockaddr_in)) {
      addr = reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr.s_addr;
      break;
    }
  }
  freeaddrinfo(res);
  return addr;
}

// Shared between the waiting caller and the helper; whoever leaves last frees it.
struct Lookup {
  std::string host;
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;           // guarded by mutex
  std::uint32_t addr = kNone;  // guarded by mutex
};

}  // namespace

std::uint32_t osResolveIPv4(const char* host) {
  if (!host || !*host) return kNone;
  auto job = std::make_shared<Lookup>();
  job->host = host;
  try {
    std::thread([job] {
      pthread_setname_np(pthread_self(), "resolve");
      std::uint32_t addr = lookup(job->host);
      std::lock_guard lock(job->mutex);
      job->addr = addr;
      job->done = true;
      job->done_cv.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return lookup(job->host);  // no thread to spare: resolve on the caller
  }
  std::unique_lock lock(job->mutex);
  // The done flag, not the wake-up, ends the loop, so spurious wake-ups and timeouts only lead to
  // another cancellation check.
  while (!job->done) {
    if (currentThreadCancelled()) return kNone;
    job->done_cv.wait_for(lock, kSlice);
  }
  return job->addr;
}

}  // namespace vyx
