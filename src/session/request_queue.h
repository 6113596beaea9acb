// A session's queue of requests from the main thread: in a live session
// ASK_LIVETRANSFER for layout changes and ASK_PTZCONTROL for the PTZ buttons
// (live_requests.h); in a playback session ASK_SEARCHTRANSFER,
// ASK_STORLOGDATE and ASK_STORLOGINFO (playback/playback_requests.h). The main
// thread only puts a request in the queue and returns; the queue's own thread
// ("requests") builds and sends the requests in the order they were put,
// with the same bytes as a direct send, so a DVR that stops taking data
// (tcpSend waits up to 3 seconds per request) never freezes the window.
//
// A request is one of the typed structs of the queue's variant; each struct
// has its channel (`ch`) and a `send(DvrSession&)` that builds and sends it
// (the result of GET_PARAMETER), written beside the feature it belongs to.
//
// A request waits in the queue while its channel is still in its handshake
// (SessionState::isHandshakeDone): its reply would be read as the reply to
// the handshake's own request, and the handshake would stop. A channel's
// requests go out in the order they were put once it plays; requests for a
// channel the DVR does not have (channel 0's login named fewer), or for one
// whose handshake was given up (SessionState::isGivenUp), are dropped.
//
// Lifecycle: the session driver opens the queue at session start and closes
// it in the teardown before the sockets are closed, so no request can go out
// on a socket number that has been closed (and maybe reused). Requests put
// while no session runs are dropped, as a send without a connection would
// send nothing. The queue holds kCapacity requests; when it is full (the DVR
// has stopped taking data for a long while) a new request is dropped and
// logged.
//
// Threads: push() on the main thread (any thread in fact); open()/cancel()/
// close() on the session driver; the sends on the queue's thread. mutex_
// guards ring_, head_, count_, open_ and served_; it is never held across a
// send.
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <variant>

#include "common/cancel.h"
#include "common/log.h"
#include "common/session_thread.h"
#include "session/dvr_session.h"

namespace vyx {

// What the session driver does with its queue, whatever its requests.
class RequestQueueControl {
 public:
  virtual ~RequestQueueControl() = default;
  virtual bool open() = 0;  // false: no thread could be made
  // Stops taking requests, drops the waiting ones and asks the thread to
  // leave; close() also waits for it.
  virtual void cancel() = 0;
  virtual void close() = 0;
};

// Whether a channel's requests may go out now (Ready), must wait for its
// handshake (Handshake), or will never go out this session (Never).
enum class RequestChannel { Ready, Handshake, Never };
RequestChannel requestChannel(const SessionState& state, int ch);

// `Request`: a std::variant of the request structs this queue carries.
template <class Request>
class RequestQueue final : public RequestQueueControl {
 public:
  // A layout change asks for at most 32 (16 stops, 16 starts); PTZ buttons
  // two per press.
  static constexpr std::size_t kCapacity = 256;
  // While requests wait for a channel's handshake, the queue looks again this
  // often (a handshake takes a few replies of a few milliseconds each).
  static constexpr std::chrono::milliseconds kHandshakeRecheck{5};

  explicit RequestQueue(DvrSession& session, const char* threadName = "requests")
      : session_(session), thread_(threadName) {
    thread_.setWakeHook([this] {
      { std::lock_guard lock(mutex_); }
      cv_.notify_all();
    });
  }
  ~RequestQueue() override { close(); }
  RequestQueue(const RequestQueue&) = delete;
  RequestQueue& operator=(const RequestQueue&) = delete;

  bool open() override {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
      head_ = 0;
      count_ = 0;
    }
    return thread_.start([this] { serve(); });
  }
  void cancel() override {
    {
      std::lock_guard lock(mutex_);
      open_ = false;
      count_ = 0;
    }
    thread_.cancel();
  }
  void close() override {
    cancel();
    thread_.stop();
  }

  // False when the request was dropped (no session, or the queue is full).
  bool push(const Request& r) {
    {
      std::lock_guard lock(mutex_);
      if (!open_) return false;
      if (count_ == kCapacity) {
        if (fullLog_.allow())
          VYX_LOG(Session, "[ ch:%d ] request dropped: %zu requests wait already", channelOf(r), count_);
        return false;
      }
      ring_[(head_ + count_) % kCapacity] = r;
      ++count_;
    }
    cv_.notify_one();
    return true;
  }

  // Requests taken out of the queue and sent (whatever the send result).
  std::uint64_t served() const {
    std::lock_guard lock(mutex_);
    return served_;
  }
  // Requests of kind T sent whole (result 0).
  template <class T>
  std::uint64_t sentWhole() const {
    return sentWhole_[indexOf<T>()].load(std::memory_order_relaxed);
  }

 private:
  static int channelOf(const Request& r) {
    return std::visit([](const auto& q) { return q.ch; }, r);
  }
  template <class T, std::size_t I = 0>
  static constexpr std::size_t indexOf() {
    if constexpr (std::is_same_v<std::variant_alternative_t<I, Request>, T>)
      return I;
    else
      return indexOf<T, I + 1>();
  }

  void removeAt(std::size_t i) {  // with mutex_ held; i counts from head_
    for (; i + 1 < count_; ++i) ring_[(head_ + i) % kCapacity] = ring_[(head_ + i + 1) % kCapacity];
    --count_;
  }

  // The oldest request whose channel plays; a channel's requests keep their
  // order because an older one of the same channel would have been taken
  // first. With mutex_ held.
  bool takeNext(Request& out) {
    std::size_t i = 0;
    while (i < count_) {
      const Request& r = ring_[(head_ + i) % kCapacity];
      switch (requestChannel(session_.state(), channelOf(r))) {
        case RequestChannel::Ready:
          out = r;
          if (i == 0) {
            head_ = (head_ + 1) % kCapacity;
            --count_;
          } else {
            removeAt(i);
          }
          return true;
        case RequestChannel::Never:
          if (dropLog_.allow())
            VYX_LOG(Session, "[ ch:%d ] request dropped: the DVR has no such channel, or it was given up",
                    channelOf(r));
          removeAt(i);
          break;
        case RequestChannel::Handshake:
          ++i;
          break;
      }
    }
    return false;
  }

  void serve() {
    for (;;) {
      Request r;
      {
        std::unique_lock lock(mutex_);
        for (;;) {
          if (currentThreadCancelled()) return;
          if (takeNext(r)) break;
          if (count_ == 0)
            cv_.wait(lock);
          else
            cv_.wait_for(lock, kHandshakeRecheck);
        }
      }
      if (std::visit([this](const auto& q) { return q.send(session_); }, r) == 0)
        sentWhole_[r.index()].fetch_add(1, std::memory_order_relaxed);
      std::lock_guard lock(mutex_);
      ++served_;
    }
  }

  DvrSession& session_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::array<Request, kCapacity> ring_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  bool open_ = false;
  std::uint64_t served_ = 0;
  std::array<std::atomic<std::uint64_t>, std::variant_size_v<Request>> sentWhole_{};
  log::RateLimit fullLog_;
  log::RateLimit dropLog_;
  SessionThread thread_;
};

}  // namespace vyx
