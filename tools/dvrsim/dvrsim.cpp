/*
 * Runs the simulator's listening side. The constructor builds the shared services and bundles
 * references to them in one ServerContext that every connection gets. start() binds the socket and
 * launches the accept thread; stop() wakes and joins it, stops every connection and reports the
 * protocol errors nobody took. The accept thread polls the listening socket and an eventfd, adds
 * each accepted connection to a mutex-guarded list and reaps finished ones. The query methods
 * forward to the journal, the clip caches and the status script.
 */
#include "dvrsim.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "clip_cache.h"
#include "common/log.h"
#include "connection.h"
#include "dvr_clock.h"
#include "fault_plan.h"
#include "server_context.h"
#include "test_pattern.h"

namespace vyx::dvrsim {

// Members are built in header declaration order: recordings_ reads clock_, and ctx_ is built last
// from references to all the others, so that order must be kept.
DvrSim::DvrSim(Options options)
    : options_(std::move(options)),
      journal_(std::make_unique<Journal>(options_.requestLogFile, options_.frameLogFile)),
      clips_(std::make_unique<ClipCache>(
          options_.cacheDir,
          ClipFormat{options_.width, options_.height, options_.fps, options_.fps * options_.clipSeconds})),
      faults_(std::make_unique<FaultPlan>(options_.faults)),
      clock_(std::make_unique<DvrClock>(options_.dvrClock)),
      sessions_(std::make_unique<SessionIds>()),
      recordings_(std::make_unique<RecordingStore>(options_, clock_->nowMicros() / 1000000)),
      recordingClips_(std::make_unique<ClipCache>(
          options_.cacheDir, ClipFormat{options_.width, options_.height, options_.fps,
                                        options_.fps * testpattern::kRecordingLoopSeconds, true})),
      playback_(std::make_unique<PlaybackRegistry>()),
      status_(std::make_unique<StatusScript>(options_.status, options_.statusLoopMs)),
      ctx_(std::make_unique<ServerContext>(ServerContext{options_, *clips_, *journal_, *faults_, *clock_,
                                                         *sessions_, *recordings_, *recordingClips_,
                                                         *playback_, *status_})) {}

DvrSim::~DvrSim() {
  stop();
}

int DvrSim::start() {
  // A second call while listening returns the bound port without rebinding.
  if (listenFd_ >= 0) return port_.load();
  // A log file that could not be opened fails start() before any socket exists.
  if (!journal_->error().empty()) {
    error_ = journal_->error();
    return -1;
  }
  // fail() reads errno, so it must run straight after the failing call or after errno is set by
  // hand; it closes what was opened and leaves both descriptors at -1, so a later start() can try
  // again.
  auto fail = [&](const std::string& what) {
    error_ = what + ": " + std::strerror(errno);
    if (listenFd_ >= 0) ::close(listenFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    listenFd_ = wakeFd_ = -1;
    VYX_LOG(Sim, "%s", error_.c_str());
    return -1;
  };
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(options_.port));
  // inet_pton returns 0 for a malformed address without setting errno, hence the EINVAL set here
  // for the message.
  if (inet_pton(AF_INET, options_.bindAddress.c_str(), &addr.sin_addr) != 1) {
    errno = EINVAL;
    return fail("bad bind address " + options_.bindAddress);
  }
  // Nonblocking, so an accept after poll cannot hang when the queued connection has already gone;
  // accept4 without SOCK_NONBLOCK gives blocking connection sockets.
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listenFd_ < 0) return fail("socket");
  int one = 1;
  // Lets a restarted simulator rebind a port whose old connections are still in TIME_WAIT.
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (faults_->has(FaultKind::SlowReader)) {
    // Set before listen() so that accepted connections inherit it and the
    // advertised window stays small: a client's sends back up soon.
    int size = options_.slowReaderRcvBuf;
    setsockopt(listenFd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0)
    return fail("bind " + options_.bindAddress + ":" + std::to_string(options_.port));
  if (::listen(listenFd_, 64) < 0) return fail("listen");
  socklen_t len = sizeof addr;
  // With port 0 the kernel picks the port; getsockname reads it back so start() returns the real
  // one.
  if (getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) < 0) return fail("getsockname");
  // The eventfd lets stop() wake the accept thread out of poll at once instead of after its 200 ms
  // timeout.
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) return fail("eventfd");
  port_ = ntohs(addr.sin_port);
  // Reset so that a start() after stop() runs the accept loop again.
  stopping_ = false;
  status_->start(monotonicMicros());  // before any connection thread reads it
  VYX_LOG(Sim, "listening %s:%d, %d channels%s", options_.bindAddress.c_str(), port_.load(),
          options_.maxChannel, options_.open ? ", open" : "");
  acceptThread_ = std::thread([this] { acceptLoop(); });
  return port_.load();
}

void DvrSim::stop() {
  // Only a started simulator has an accept thread; stopping_ is set before the wake so the loop
  // sees it when poll returns.
  if (acceptThread_.joinable()) {
    stopping_ = true;
    std::uint64_t one = 1;
    // A failed wake is only logged: the 200 ms poll timeout still ends the loop.
    if (::write(wakeFd_, &one, sizeof one) < 0) VYX_LOG(Sim, "cannot wake the accept thread");
    acceptThread_.join();
  }
  // Runs after the join, so no new connection can be added while every one is stopped.
  reap(true);
  if (listenFd_ >= 0) ::close(listenFd_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
  listenFd_ = wakeFd_ = -1;
  // Reports only errors not already taken; with none counted it stays silent.
  if (options_.onProtocolErrors) {
    const ProtocolErrors e = journal_->takeProtocolErrors();
    if (e.total() == 0) return;
    std::string report = "the DVR simulator counted protocol errors: " + e.summary();
    for (const auto& line : e.lines) report += "\n  " + line;
    options_.onProtocolErrors(report);
  }
}

void DvrSim::acceptLoop() {
  pthread_setname_np(pthread_self(), "dvrsim-accept");
  while (!stopping_.load()) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    // The 200 ms timeout bounds how long a finished connection waits to be reaped.
    int r = ::poll(fds, 2, 200);
    reap(false);
    // Timeouts, poll errors and an eventfd wake all return to the stopping_ check without
    // accepting.
    if (r <= 0 || !(fds[0].revents & POLLIN)) continue;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors or a connection that died in the queue: do not spin.
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) poll(nullptr, 0, 50);
      continue;
    }
    int one = 1;
    // Short RTSP replies and RTP packets go out without Nagle's delay.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Ids start at 1 and count every accepted connection.
    int id = ++accepted_;
    char ip[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
    VYX_LOG(Sim, "conn %d: accepted from %s:%d", id, ip, ntohs(peer.sin_port));
    auto c = std::make_unique<Connection>(id, fd, *ctx_);
    c->start();
    std::lock_guard lock(connectionsMutex_);
    connections_.push_back(std::move(c));
  }
}

void DvrSim::reap(bool all) {
  // Finished connections are moved out under the lock and stopped after it, because stop() joins
  // their threads and would otherwise hold up sendMotion and openConnections.
  std::vector<std::unique_ptr<Connection>> done;
  {
    std::lock_guard lock(connectionsMutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      if (all || (*it)->finished()) {
        done.push_back(std::move(*it));
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& c : done) c->stop();  // joins outside the lock
}

int DvrSim::openConnections() const {
  std::lock_guard lock(connectionsMutex_);
  int n = 0;
  for (const auto& c : connections_)
    if (!c->ending()) ++n;
  return n;
}

void DvrSim::sendMotion(int channel, std::uint16_t mask) {
  std::lock_guard lock(connectionsMutex_);
  for (const auto& c : connections_)
    if (c->channel() == channel && !c->finished()) c->pushMotion(mask);
}

std::vector<ReceivedRequest> DvrSim::requests() const {
  return journal_->requests();
}

bool DvrSim::waitForRequest(const std::function<bool(const ReceivedRequest&)>& pred,
                            std::chrono::milliseconds timeout) const {
  return journal_->waitForRequest(pred, timeout);
}

std::uint64_t DvrSim::framesSent(int channel) const {
  return journal_->framesSent(channel);
}

bool DvrSim::waitForFrames(int channel, std::uint64_t n, std::chrono::milliseconds timeout) const {
  return journal_->waitForFrames(channel, n, timeout);
}

ProtocolErrors DvrSim::protocolErrors() const {
  return journal_->protocolErrors();
}

ProtocolErrors DvrSim::takeProtocolErrors() {
  return journal_->takeProtocolErrors();
}

std::int64_t DvrSim::startedMonoUs() const {
  return status_->originUs();
}

std::vector<KeepAliveRecord> DvrSim::keepAlives(int channel) const {
  return journal_->keepAlives(channel);
}

std::vector<PtzRecord> DvrSim::ptzCommands() const {
  return journal_->ptzCommands();
}

std::shared_ptr<const Clip> DvrSim::clip(int channel) {
  return clips_->get(channel);
}

std::shared_ptr<const Clip> DvrSim::recordingClip(int channel) {
  return recordingClips_->get(channel);
}

std::string DvrSim::cacheFolder() const {
  return clips_->folder();
}

}  // namespace vyx::dvrsim
