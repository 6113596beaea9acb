#include "playback/playback_driver.h"

#include <exception>
#include <thread>

#include "common/heap_memory.h"
#include "common/log.h"
#include "session/ddns_address.h"

namespace vyx {
namespace {

constexpr std::chrono::milliseconds kStepPause{1};

}  // namespace

PlaybackDriver::PlaybackDriver(Parts parts, DdnsConfig ddns, std::function<void()> allPlaying)
    : p_(parts), state_(parts.session.state()), ddns_(std::move(ddns)), allPlaying_(std::move(allPlaying)) {
  searchCommThread.setWakeHook([this] {
    state_.wakeWaiters();
    sleep_.wake();
  });
}

PlaybackDriver::~PlaybackDriver() {
  stopSearchCommThread();
}

void PlaybackDriver::startSearchCommThread(const ConnectParams& params) {
  VYX_LOG(Playback, "#### startSearchThread");
  if (searchCommThread.start([this, params] { searchCommProc(params); })) return;
  // No thread to run the session: it ends before it began.
  state_.markNotStarted();
  outcome_ = {};
  outcome_.failReason = EndReason::ConnectFailed;
  reportEnd("Connection Failed");
}

void PlaybackDriver::stopSearchCommThread() {
  searchCommThread.stop();
}

void PlaybackDriver::cancelSearchCommThread() {
  searchCommThread.cancel();
}

std::string PlaybackDriver::endText() const {
  std::lock_guard lock(endMutex_);
  return end_.text;
}

SessionEnd PlaybackDriver::end() const {
  std::lock_guard lock(endMutex_);
  return end_;
}

// `what` names the step that failed. A step that fails because the user
// stopped the connect is no failure of the DVR: the end text stays
// "Disconnected". The first failure's text stays (a refused login has
// written its own).
bool PlaybackDriver::fail(const char* what, const char* text, EndReason reason) {
  if (currentThreadCancelled()) {
    VYX_LOG(Playback, "End of searchCommThread : Error = User Cancel (%s)", what);
    outcome_.failReason = EndReason::Stopped;
    return false;
  }
  VYX_LOG(Playback, "End of searchCommThread : Error = %s", what);
  if (outcome_.failReason == EndReason::None) outcome_.failReason = reason;
  if (text && state_.errorString().empty()) state_.setErrorString(text);
  return false;
}

void PlaybackDriver::searchCommProc(const ConnectParams& params) {
  sessionsStarted_.fetch_add(1);
  state_.setConnectionSettings(params.address, params.port, params.id, params.password);
  state_.setDnsChoice(params.dns);
  state_.resetForSession(kStreamPlayback);
  outcome_ = {};
  bool up = false;
  try {
    p_.media.resetForSession();
    p_.play.clearTimes();
    up = p_.requests.open() ? openSession() : fail("Request Thread Not Started", "Connection Failed");
  } catch (const std::exception& e) {
    // A thread (std::system_error) or a buffer (std::bad_alloc) the start
    // needs could not be made: the session ends like a failed connect.
    VYX_LOG(Playback, "session start failed: %s", e.what());
    fail("Session Start Failed", "Connection Failed");
  }
  if (up) {
    state_.waitForEnd(*currentCancelToken());
    // What ended it: the user, or a failure another thread raised.
    const std::int32_t code = state_.lastErrno();
    if (code == 0)
      VYX_LOG(Playback, "End of searchCommThread : Error = User Cancel\n");
    else if (code == kNetworkFailure)
      VYX_LOG(Playback, "End of searchCommThread : Error = Network Failure (receive or send)\n");
    else
      VYX_LOG(Playback, "End of searchCommThread : Error = No Valid Reply\n");
  }
  teardown();
}

bool PlaybackDriver::openSession() {
  if (!lookUpDdns()) return false;
  if (!exchangeOnChannel0()) return false;
  const int n = state_.maxChannel();
  if (!openFurtherChannels(n)) return false;
  if (!p_.render.startSearchRenderThread(n)) return fail("Search Render Thread Not Started", "Connection Failed");
  VYX_LOG(Playback, "start SearchRecvThread");
  if (!p_.receive.startTcpRecvThread()) return fail("Search Recv Thread Not Started", "Connection Failed");
  if (currentThreadCancelled()) return true;  // the user has asked to stop already
  outcome_.cameUp = true;
  p_.panel.showConnState(ConnState::Connected);
  p_.panel.showStatus("Connected");
  p_.panel.alterEntrySetupButton();
  // No PLAY reply of a further channel will come: channel 0 plays already.
  if (n < 2 && allPlaying_) allPlaying_();
  return true;
}

// A DVR named under the vendor DDNS domain is asked for at the DDNS service,
// which answers with the DVR's present address.
bool PlaybackDriver::lookUpDdns() {
  const DdnsLookupResult l = lookUpDvrAddress(state_, ddns_, kDdnsCheckLength);
  outcome_.ddnsFailed = l.step == DdnsStep::WrongName || l.step == DdnsStep::Failed;
  if (l.step == DdnsStep::WrongName) {
    sleep_.sleepFor(kFailurePause);
    VYX_LOG(Playback, "Wrong DDNS : %s\n", l.lower.c_str());
    return fail("Wrong DDNS", "Wrong DDNS", EndReason::Refused);
  }
  if (l.step == DdnsStep::Failed) {
    sleep_.sleepFor(kFailurePause);
    return fail("DDNS Request Failed", "DDNS Request Failed");
  }
  return true;
}

bool PlaybackDriver::exchangeOnChannel0() {
  DvrSession& s = p_.session;
  const std::string addr = state_.dvrAddr();
  state_.forgetDeviceAddr();
  const int sock = s.connectToDvr(addr.c_str(), state_.dvrPort());
  state_.setSocket(0, sock);
  if (sock == -1) return fail("Connection Failed At CH-0", "Connection Failed");

  if (s.OPTION(0) != 0) return fail("RTSP Option Send Failed", "Connection Failed");
  if (s.recvRTSP(0) != 0) return fail("RTSP Option Recv Failed", "Connection Failed");
  std::this_thread::sleep_for(kStepPause);
  if (s.DESCRIBE(0) != 0) return fail("RTSP Descrip Send Failed", "Connection Failed");
  if (s.recvRTSP(0) != 0) return fail("rtsp describe recv failed", "Connection Failed");
  std::this_thread::sleep_for(kStepPause);
  for (;;) {
    if (s.SETUP(0) != 0) return fail("Set Up Send Failed", "Connection Failed");
    if (s.recvRTSP(0) != 0) return fail("Set Up Recv Failed", "Connection Failed");
    std::this_thread::sleep_for(kStepPause);
    const bool done = state_.withChannel(
        0, [](const ChannelRecords& r) { return r.m_sdp.cur_field >= r.m_sdp.field_count; });
    if (done) break;
  }
  if (s.GET_PARAMETER(0, ASK_LOGIN) != 0) return fail("RTSP Ask-Login Send Failed", "Connection Failed");
  // A refused login leaves its refusal text in m_errorString, which stays; a
  // login reply that never comes (or cannot be read) fails the connect.
  if (s.recvRTSP(0) != 0) {
    const bool refused = state_.loginResult() < 0;
    return fail(refused ? "Login Refused" : "RTSP Reply-Login Recv Failed", "Connection Failed");
  }
  std::this_thread::sleep_for(kStepPause);
  if (s.PLAY(0) != 0) return fail("Rtsp Play Send Failed", "Connection Failed");
  if (s.recvRTSP(0) != 0) return fail("Rtsp Play Recv Failed", "Connection Failed");
  // Channel 0 plays: requests queued for it (search transfer, calendar) may go.
  state_.handshakeDone(0);
  return true;
}

bool PlaybackDriver::openFurtherChannels(int n) {
  const std::string addr = state_.dvrAddr();
  const int port = state_.dvrPort();
  for (int ch = 1; ch < n; ++ch) {
    const int sock = p_.session.connectToDvr(addr.c_str(), port);
    state_.setSocket(ch, sock);
    if (sock == -1) {
      sleep_.sleepFor(kFailurePause);
      return fail("Connection Failed At A Further Channel", "Connection Failed");
    }
    if (p_.session.OPTION(ch) != 0) return fail("Rtsp Option Failed", "Connection Failed");
  }
  return true;
}

void PlaybackDriver::teardown() {
  // Every sender is asked first: one may wait on a channel's sender mutex
  // that another holds while its send waits for the socket.
  p_.receive.cancelTcpRecvThread();
  p_.keepAlive.cancelTcpSendThread();
  p_.requests.cancel();
  p_.render.cancelSearchRenderThread();
  p_.render.stopSearchRenderThread();
  // The receive thread starts the send loop when the last channel plays, so
  // it stops first: a send loop it started during the teardown is then
  // stopped too, before the session's parts go.
  p_.receive.stopTcpRecvThread();
  p_.keepAlive.stopTcpSendThread();
  p_.requests.close();
  p_.session.closeAllSockets();
  p_.media.clearNotices();
  state_.clearKeepalives();
  p_.play.exchangeSpeed(play::kStopped);
  p_.play.clearTimes();
  returnFreedMemory();

  const std::string text = state_.errorString();
  reportEnd(text.empty() ? "Disconnected" : text);
}

void PlaybackDriver::reportEnd(const std::string& text) {
  {
    std::lock_guard lock(endMutex_);
    end_ = SessionEnd::compose(state_, outcome_, text);
    VYX_LOG(Playback, "session end: %s, %s", endReasonName(end_.reason), text.c_str());
  }
  p_.panel.onPlayState(play::kStopped);
  p_.panel.showStatus(text);
  p_.panel.showConnState(ConnState::Idle);
  p_.panel.alterEntrySetupButton();
}

}  // namespace vyx
