#include "session/live_driver.h"

#include <cctype>
#include <exception>
#include <thread>

#include "common/heap_memory.h"
#include "common/log.h"
#include "session/ddns_address.h"

namespace vyx {
namespace {

constexpr std::chrono::milliseconds kStepPause{1};

}  // namespace

LiveDriver::LiveDriver(DvrSession& session, MediaPipeline& media, LiveReceiveLoop& receive,
                       KeepAliveLoop& keepAlive, RequestQueueControl& requests, PanelPort& panel, DdnsConfig ddns)
    : session_(session),
      state_(session.state()),
      media_(media),
      receive_(receive),
      keepAlive_(keepAlive),
      requests_(requests),
      panel_(panel),
      ddns_(std::move(ddns)) {
  tcpCommThread.setWakeHook([this] {
    state_.wakeWaiters();
    sleep_.wake();
  });
}

LiveDriver::~LiveDriver() {
  stopTcpCommThread();
}

void LiveDriver::startTcpCommThread(const ConnectParams& params) {
  if (tcpCommThread.start([this, params] { tcpCommTProc(params); })) return;
  // No thread to run the session: it ends before it began.
  state_.markNotStarted();
  reportEnd(SessionEnd{EndReason::ConnectFailed, 0, false, "Connection Failed"});
}

void LiveDriver::stopTcpCommThread() {
  tcpCommThread.stop();
}

void LiveDriver::waitForTcpCommThreadToFinish() {
  tcpCommThread.waitForFinish();
}

void LiveDriver::cancelTcpCommThread() {
  tcpCommThread.cancel();
}

std::string LiveDriver::endText() const {
  std::lock_guard lock(endMutex_);
  return end_.text;
}

SessionEnd LiveDriver::end() const {
  std::lock_guard lock(endMutex_);
  return end_;
}

// The first failure's text stays (a refused login has written its own). A
// step that fails because the user stopped the connect keeps its text, but
// the session counts as stopped, unless the DVR or the DDNS service had
// refused before.
bool LiveDriver::fail(const char* logLine, const char* text, EndReason reason) {
  if (logLine) VYX_LOG(Session, "%s", logLine);
  if (outcome_.failReason == EndReason::None)
    outcome_.failReason = currentThreadCancelled() && reason != EndReason::Refused ? EndReason::Stopped : reason;
  if (text && state_.errorString().empty()) state_.setErrorString(text);
  return false;
}

void LiveDriver::tcpCommTProc(const ConnectParams& params) {
  VYX_LOG(Session, "tcpCommTProc start");
  sessionsStarted_.fetch_add(1);
  state_.setConnectionSettings(params.address, params.port, params.id, params.password);
  state_.setDnsChoice(params.dns);
  state_.resetForSession(kStreamLive);
  outcome_ = {};
  bool up = false;
  try {
    media_.resetForSession();
    up = requests_.open() ? openSession() : fail("requests thread not started", "Connection Failed");
  } catch (const std::exception& e) {
    // A thread (std::system_error) or a buffer (std::bad_alloc) the start
    // needs could not be made: the session ends like a failed connect.
    VYX_LOG(Session, "session start failed: %s", e.what());
    fail(nullptr, "Connection Failed");
  }
  if (up) {
    showConnected();
    state_.waitForEnd(*currentCancelToken());
  }
  teardown();
}

bool LiveDriver::openSession() {
  if (!lookUpDdns()) return false;
  if (!exchangeOnChannel0()) return false;
  const int n = state_.maxChannel();
  if (!openFurtherChannels(n)) return false;
  if (!media_.decoders.startDecoderThreads(n)) return fail("decoder threads not started", "Connection Failed");
  if (!media_.renderThread.startRenderThread(n)) return fail("render thread not started", "Connection Failed");
  if (!receive_.startTcpRecvThread()) return fail("tcpRecvThread not started", "Connection Failed");
  if (n < 2) {
    // No further channel's PLAY reply will come to start the video (the
    // receive loop does it after the last login): channel 0 plays already.
    state_.clearLoginCount();
    if (!LiveReplyHandler::startLiveVideo(session_, keepAlive_, 1))
      return fail("tcpSendThread not started", "Connection Failed");
  }
  return true;
}

// A DVR named under the vendor DDNS domain is asked for at the DDNS service,
// which answers with the DVR's present address.
bool LiveDriver::lookUpDdns() {
  const DdnsLookupResult l = lookUpDvrAddress(state_, ddns_, kDdnsCheckLength);
  outcome_.ddnsFailed = l.step == DdnsStep::WrongName || l.step == DdnsStep::Failed;
  if (l.step == DdnsStep::WrongName) {
    const std::string typed = state_.dvrAddr();
    VYX_LOG(Session, "Wrong DDNS, %s", typed.c_str());
    sleep_.sleepFor(kFailurePause);
    return fail(nullptr, "Wrong DDNS", EndReason::Refused);
  }
  if (l.step == DdnsStep::Failed) {
    VYX_LOG(Session, "req_tarka_ddns failed\n");
    sleep_.sleepFor(kFailurePause);
    return fail(nullptr, "DDNS Request Failed");
  }
  return true;
}

bool LiveDriver::exchangeOnChannel0() {
  const std::string addr = state_.dvrAddr();
  const int sock = session_.connectToDvr(addr.c_str(), state_.dvrPort());
  state_.setSocket(0, sock);
  if (sock == -1) return fail(nullptr, "Connection Failed");

  if (session_.OPTION(0) != 0) return fail("rtsp option send failed.", "Connection Failed");
  if (session_.recvRTSP(0) != 0) return fail("rtsp option recv failed.", "Connection Failed");
  std::this_thread::sleep_for(kStepPause);
  if (session_.DESCRIBE(0) != 0) return fail("rtsp describe send failed.", "Connection Failed");
  if (session_.recvRTSP(0) != 0) return fail("rtsp describe recv failed.", "Connection Failed");
  std::this_thread::sleep_for(kStepPause);

  // One SETUP per stream DESCRIBE found, at least one.
  for (;;) {
    if (session_.SETUP(0) != 0) return fail("rtsp setup send failed.", "Connection Failed");
    if (session_.recvRTSP(0) != 0) return fail("rtsp setup recv failed.", "Connection Failed");
    std::this_thread::sleep_for(kStepPause);
    const bool done = state_.withChannel(
        0, [](const ChannelRecords& r) { return r.m_sdp.cur_field >= r.m_sdp.field_count; });
    if (done) break;
  }

  const bool login = state_.withChannel(0, [](const ChannelRecords& r) { return r.m_bLogin; });
  if (!login) {
    VYX_LOG(Session, "######## Login = FALSE");
    if (session_.PLAY(0) != 0) return fail("rtsp play send failed.", "Connection Failed");
    if (session_.recvRTSP(0) != 0) return fail("rtsp recv failed.", "Connection Failed");
    state_.handshakeDone(0);
    return true;
  }
  VYX_LOG(Session, "######## Login = TRUE");
  if (session_.GET_PARAMETER(0, ASK_LOGIN) != 0)
    return fail("rtsp ask_login send failed.", "Connection Failed");
  // A refused login leaves its refusal text in m_errorString, which stays;
  // a login reply that never comes (or cannot be read) fails the connect,
  // unless the user stopped the wait.
  const auto loginFailed = [this] {
    return fail("rtsp reply_login recv failed.", currentThreadCancelled() ? nullptr : "Connection Failed");
  };
  if (session_.recvRTSP(0) != 0) return loginFailed();
  session_.GET_PARAMETER(0, ASK_LIVETRANSFER, [](ChannelRecords& r) { r.m_liveParam.video = 0; });
  if (session_.recvRTSP(0) != 0) return loginFailed();
  std::this_thread::sleep_for(kStepPause);
  if (session_.PLAY(0) != 0) return fail("rtsp play send failed.", "Connection Failed");
  if (session_.recvRTSP(0) != 0) return fail("rtsp play recv failed.", "Connection Failed");
  state_.handshakeDone(0);
  std::this_thread::sleep_for(kStepPause);
  return true;
}

bool LiveDriver::openFurtherChannels(int n) {
  const std::string addr = state_.dvrAddr();
  const int port = state_.dvrPort();
  for (int ch = 1; ch < n; ++ch) {
    const int sock = session_.connectToDvr(addr.c_str(), port);
    state_.setSocket(ch, sock);
    if (sock == -1) {
      sleep_.sleepFor(kFailurePause);
      return fail(nullptr, "Connection Failed");
    }
    if (session_.OPTION(ch) != 0) return fail("rtsp option failed\n", "Connection Failed");
    VYX_LOG(Session, "Connect Success: %d", sock);
  }
  return true;
}

void LiveDriver::showConnected() {
  if (currentThreadCancelled()) return;  // the user has asked to stop already
  outcome_.cameUp = true;
    panel_.showConnState(ConnState::Connected);
  panel_.showStatus("Receiving DVR Time...");
  panel_.alterEntrySetupButton();
}

void LiveDriver::teardown() {
  // All senders are asked first: one of them may wait on a channel's sender
  // mutex that another holds while its send waits for the socket.
  receive_.cancelTcpRecvThread();
  keepAlive_.cancelTcpSendThread();
  requests_.cancel();
  receive_.stopTcpRecvThread();
  keepAlive_.stopTcpSendThread();
  requests_.close();
  media_.renderThread.stopRenderThread();
  media_.decoders.stopDecoderThreads();
  session_.closeAllSockets();
  media_.clearNotices();
  state_.clearKeepalives();
  returnFreedMemory();

  const std::string text = state_.errorString();
  reportEnd(SessionEnd::compose(state_, outcome_, text.empty() ? "Disconnected" : text));
  VYX_LOG(Session, "End tcpCommThread!\n ");
}

void LiveDriver::reportEnd(SessionEnd end) {
  const std::string text = end.text;
  VYX_LOG(Session, "session end: %s, %s", endReasonName(end.reason), text.c_str());
  {
    std::lock_guard lock(endMutex_);
    end_ = std::move(end);
  }
  panel_.showStatus(text);
  panel_.showConnState(ConnState::Idle);
  panel_.alterEntrySetupButton();
}

}  // namespace vyx
