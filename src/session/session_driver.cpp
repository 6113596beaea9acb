#include "session/session_driver.h"

#include <exception>
#include <thread>

#include "common/heap_memory.h"
#include "common/log.h"
#include "session/ddns_address.h"

namespace vyx {
namespace {

constexpr std::chrono::milliseconds kStepPause{1};
constexpr const char* kConnectionFailed = "Connection Failed";

}  // namespace

SessionDriver::SessionDriver(Parts parts, DdnsConfig ddns, DriverPolicy policy)
    : p_(parts),
      state_(parts.session.state()),
      ddns_(std::move(ddns)),
      policy_(std::move(policy)),
      thread_(policy_.threadName) {
  thread_.setWakeHook([this] {
    state_.wakeWaiters();
    sleep_.wake();
  });
}

SessionDriver::~SessionDriver() {
  stop();
}

void SessionDriver::start(const ConnectParams& params) {
  if (policy_.lines.start) log::write(policy_.lines.component, "%s", policy_.lines.start);
  if (thread_.start([this, params] { run(params); })) return;
  // No thread to run the session: it ends before it began.
  state_.markNotStarted();
  if (!policy_.notStartedReadsState) {
    reportEnd(SessionEnd{EndReason::ConnectFailed, 0, false, kConnectionFailed});
    return;
  }
  outcome_ = {};
  outcome_.failReason = EndReason::ConnectFailed;
  reportEnd(SessionEnd::compose(state_, outcome_, kConnectionFailed));
}

void SessionDriver::stop() {
  thread_.stop();
}

void SessionDriver::wait() {
  thread_.waitForFinish();
}

void SessionDriver::cancel() {
  thread_.cancel();
}

std::string SessionDriver::endText() const {
  std::lock_guard lock(endMutex_);
  return end_.text;
}

SessionEnd SessionDriver::end() const {
  std::lock_guard lock(endMutex_);
  return end_;
}

// `step` is the failing step's log line. The first failure's text stays (a
// refused login has written its own). A step that fails because the user
// stopped the connect counts as stopped; what happens to its text is the
// policy's (see DriverPolicy::CancelledFailure).
bool SessionDriver::fail(const char* step, const char* text, EndReason reason) {
  const bool cancelled = currentThreadCancelled();
  if (policy_.lines.failure) policy_.lines.failure(step, cancelled);
  if (cancelled && policy_.cancelledFailure == DriverPolicy::CancelledFailure::UserCancel) {
    outcome_.failReason = EndReason::Stopped;
    return false;
  }
  if (outcome_.failReason == EndReason::None)
    outcome_.failReason = cancelled && reason != EndReason::Refused ? EndReason::Stopped : reason;
  if (text && state_.errorString().empty()) state_.setErrorString(text);
  return false;
}

void SessionDriver::run(const ConnectParams& params) {
  const DriverPolicy::Lines& lines = policy_.lines;
  if (lines.bodyStart) log::write(lines.component, "%s", lines.bodyStart);
  sessionsStarted_.fetch_add(1);
  state_.setConnectionSettings(params.address, params.port, params.id, params.password);
  state_.setDnsChoice(params.dns);
  state_.resetForSession(policy_.streamKind);
  outcome_ = {};
  bool up = false;
  try {
    p_.media.resetForSession();
    if (policy_.reset) policy_.reset();
    up = p_.requests.open() ? openSession() : fail(policy_.steps.requestsNotStarted, kConnectionFailed);
  } catch (const std::exception& e) {
    // A thread (std::system_error) or a buffer (std::bad_alloc) the start
    // needs could not be made: the session ends like a failed connect.
    log::write(lines.component, "session start failed: %s", e.what());
    fail(policy_.steps.startFailed, kConnectionFailed);
  }
  if (up) {
    // The driver has nothing else to do while the session runs: now and then
    // it hands the heap's freed pages back, so a window that shows video all
    // day stays at what it uses (see heap_memory.h).
    while (!state_.waitForEndFor(*currentCancelToken(), kHeapTrimPeriod)) returnFreedMemory();
    if (lines.ended) lines.ended(state_.lastErrno());
  }
  teardown();
}

bool SessionDriver::openSession() {
  const DriverPolicy::Steps& steps = policy_.steps;
  if (!lookUpDdns()) return false;
  if (!exchangeOnChannel0()) return false;
  const int n = state_.maxChannel();
  if (!openFurtherChannels(n)) return false;
  if (policy_.startMedia) {
    if (const char* failed = policy_.startMedia(n)) return fail(failed, kConnectionFailed);
  }
  if (!p_.receive.startTcpRecvThread()) return fail(steps.receiveNotStarted, kConnectionFailed);
  // No further channel's PLAY reply will reach the receive loop to start the
  // video (or the pause): channel 0 plays already.
  const bool oneChannel = n < 2 && policy_.oneChannel;
  if (oneChannel && !policy_.oneChannelAfterConnected && !policy_.oneChannel())
    return fail(steps.oneChannel, kConnectionFailed);
  if (!showConnected()) return true;
  if (oneChannel && policy_.oneChannelAfterConnected && !policy_.oneChannel())
    return fail(steps.oneChannel, kConnectionFailed);
  return true;
}

// A DVR named under the vendor DDNS domain is asked for at the DDNS service,
// which answers with the DVR's present address.
bool SessionDriver::lookUpDdns() {
  const DdnsLookupResult l = lookUpDvrAddress(state_, ddns_, policy_.ddnsCheckLength);
  const bool wrongName = l.step == DdnsStep::WrongName;
  outcome_.ddnsFailed = wrongName || l.step == DdnsStep::Failed;
  if (!outcome_.ddnsFailed) return true;
  const auto logFailure = [&] {
    if (policy_.lines.ddnsFailure) policy_.lines.ddnsFailure(l, state_.dvrAddr());
  };
  if (!policy_.ddnsLogAfterPause) logFailure();
  sleep_.sleepFor(kFailurePause);
  if (policy_.ddnsLogAfterPause) logFailure();
  if (wrongName) return fail(policy_.steps.wrongDdns, "Wrong DDNS", EndReason::Refused);
  return fail(policy_.steps.ddnsFailed, "DDNS Request Failed");
}

bool SessionDriver::exchangeOnChannel0() {
  const DriverPolicy::Steps& steps = policy_.steps;
  DvrSession& s = p_.session;
  const std::string addr = state_.dvrAddr();
  if (policy_.forgetDeviceAddr) state_.forgetDeviceAddr();
  const int sock = s.connectToDvr(addr.c_str(), state_.dvrPort());
  state_.setSocket(0, sock);
  if (sock == -1) return fail(steps.connect0, kConnectionFailed);

  if (s.OPTION(0) != 0) return fail(steps.optionSend, kConnectionFailed);
  if (s.recvRTSP(0) != 0) return fail(steps.optionRecv, kConnectionFailed);
  std::this_thread::sleep_for(kStepPause);
  if (s.DESCRIBE(0) != 0) return fail(steps.describeSend, kConnectionFailed);
  if (s.recvRTSP(0) != 0) return fail(steps.describeRecv, kConnectionFailed);
  std::this_thread::sleep_for(kStepPause);

  // One SETUP per stream DESCRIBE found, at least one.
  for (;;) {
    if (s.SETUP(0) != 0) return fail(steps.setupSend, kConnectionFailed);
    if (s.recvRTSP(0) != 0) return fail(steps.setupRecv, kConnectionFailed);
    std::this_thread::sleep_for(kStepPause);
    const bool done = state_.withChannel(
        0, [](const ChannelRecords& r) { return r.m_sdp.cur_field >= r.m_sdp.field_count; });
    if (done) break;
  }

  if (policy_.loginOptional) {
    const bool login = state_.withChannel(0, [](const ChannelRecords& r) { return r.m_bLogin; });
    const char* line = login ? policy_.lines.withLogin : policy_.lines.withoutLogin;
    if (line) log::write(policy_.lines.component, "%s", line);
    if (!login) {
      if (s.PLAY(0) != 0) return fail(steps.playSend, kConnectionFailed);
      if (s.recvRTSP(0) != 0) return fail(steps.playRecvNoLogin, kConnectionFailed);
      state_.handshakeDone(0);
      return true;
    }
  }
  if (!logIn()) return false;
  std::this_thread::sleep_for(kStepPause);
  if (s.PLAY(0) != 0) return fail(steps.playSend, kConnectionFailed);
  if (s.recvRTSP(0) != 0) return fail(steps.playRecv, kConnectionFailed);
  // Channel 0 plays: requests queued for it may go.
  state_.handshakeDone(0);
  if (policy_.pauseAfterPlay) std::this_thread::sleep_for(kStepPause);
  return true;
}

// ASK_LOGIN on channel 0 (and ASK_LIVETRANSFER after it, if the policy asks).
// A refused login leaves its refusal text in m_errorString, which stays; a
// reply that never comes (or cannot be read) fails the connect, unless the
// user stopped the wait.
bool SessionDriver::logIn() {
  DvrSession& s = p_.session;
  if (s.GET_PARAMETER(0, ASK_LOGIN) != 0) return fail(policy_.steps.askLoginSend, kConnectionFailed);
  const auto replyFailed = [this] {
    const char* step = state_.loginResult() < 0 ? policy_.steps.loginRefused : policy_.steps.loginRecv;
    return fail(step, currentThreadCancelled() ? nullptr : kConnectionFailed);
  };
  if (s.recvRTSP(0) != 0) return replyFailed();
  if (policy_.askLiveTransfer) {
    s.GET_PARAMETER(0, ASK_LIVETRANSFER, [](ChannelRecords& r) { r.m_liveParam.video = 0; });
    if (s.recvRTSP(0) != 0) return replyFailed();
  }
  return true;
}

bool SessionDriver::openFurtherChannels(int n) {
  const std::string addr = state_.dvrAddr();
  const int port = state_.dvrPort();
  for (int ch = 1; ch < n; ++ch) {
    const int sock = p_.session.connectToDvr(addr.c_str(), port);
    state_.setSocket(ch, sock);
    if (sock == -1) {
      sleep_.sleepFor(kFailurePause);
      return fail(policy_.steps.connectFurther, kConnectionFailed);
    }
    if (p_.session.OPTION(ch) != 0) return fail(policy_.steps.optionFurther, kConnectionFailed);
    if (policy_.lines.furtherConnected) policy_.lines.furtherConnected(sock);
  }
  return true;
}

bool SessionDriver::showConnected() {
  if (currentThreadCancelled()) return false;  // the user has asked to stop already
  outcome_.cameUp = true;
  p_.panel.showConnState(ConnState::Connected);
  p_.panel.showStatus(policy_.connectedStatus);
  p_.panel.alterEntrySetupButton();
  return true;
}

void SessionDriver::teardown() {
  // Every sender is asked first: one may wait on a channel's sender mutex
  // that another holds while its send waits for the socket.
  p_.receive.cancelTcpRecvThread();
  p_.keepAlive.cancelTcpSendThread();
  p_.requests.cancel();
  if (policy_.stopMediaFirst && policy_.stopMedia) policy_.stopMedia();
  // The receive thread starts the send loop when the last channel plays, so
  // it stops first: a send loop it started during the teardown is then
  // stopped too, before the session's parts go.
  p_.receive.stopTcpRecvThread();
  p_.keepAlive.stopTcpSendThread();
  p_.requests.close();
  if (!policy_.stopMediaFirst && policy_.stopMedia) policy_.stopMedia();
  p_.session.closeAllSockets();
  p_.media.clearNotices();
  state_.clearKeepalives();
  if (policy_.afterTeardown) policy_.afterTeardown();
  returnFreedMemory();

  const std::string text = state_.errorString();
  reportEnd(SessionEnd::compose(state_, outcome_, text.empty() ? "Disconnected" : text));
  if (policy_.lines.end) log::write(policy_.lines.component, "%s", policy_.lines.end);
}

void SessionDriver::reportEnd(SessionEnd end) {
  const std::string text = end.text;
  log::write(policy_.lines.component, "session end: %s, %s", endReasonName(end.reason), text.c_str());
  {
    std::lock_guard lock(endMutex_);
    end_ = std::move(end);
  }
  if (policy_.endShown) policy_.endShown();
  p_.panel.showStatus(text);
  p_.panel.showConnState(ConnState::Idle);
  p_.panel.alterEntrySetupButton();
}

}  // namespace vyx
