/*
 * Builds the live session's DriverPolicy from fixed flags, a table of failure texts for each
 * handshake step, log lines and log hooks, and three hooks bound to the given session, media
 * pipeline and keep-alive loop. The hooks capture those objects by reference and run later on the
 * driver's thread, so the objects must outlive the policy.
 */
#include "session/live_driver_policy.h"

#include "common/log.h"
#include "session/live_dispatch.h"

namespace vyx {
namespace {

// Each field holds the text for one failing step; the failure hook in liveLines logs such a text
// whenever it is not null.
DriverPolicy::Steps liveSteps() {
  DriverPolicy::Steps s;
  s.requestsNotStarted = "requests thread not started";
  s.optionSend = "rtsp option send failed.";
  s.optionRecv = "rtsp option recv failed.";
  s.describeSend = "rtsp describe send failed.";
  s.describeRecv = "rtsp describe recv failed.";
  s.setupSend = "rtsp setup send failed.";
  s.setupRecv = "rtsp setup recv failed.";
  s.askLoginSend = "rtsp ask_login send failed.";
  s.loginRecv = "rtsp reply_login recv failed.";
  s.loginRefused = "rtsp reply_login recv failed.";
  s.playSend = "rtsp play send failed.";
  s.playRecv = "rtsp play recv failed.";
  s.playRecvNoLogin = "rtsp recv failed.";
  s.optionFurther = "rtsp option failed\n";
  s.receiveNotStarted = "tcpRecvThread not started";
  s.oneChannel = "tcpSendThread not started";
  return s;
}

DriverPolicy::Lines liveLines() {
  DriverPolicy::Lines l;
  l.component = log::Component::Session;
  l.bodyStart = "tcpCommTProc start";
  l.withoutLogin = "######## Login = FALSE";
  l.withLogin = "######## Login = TRUE";
  l.end = "End tcpCommThread!\n ";
  // The bool argument is ignored, and a null step logs nothing.
  l.failure = [](const char* step, bool) {
    if (step) VYX_LOG(Session, "%s", step);
  };
  // Only a WrongName lookup logs the name the user typed; every other failed lookup step logs the
  // same fixed line.
  l.ddnsFailure = [](const DdnsLookupResult& lookup, const std::string& typed) {
    if (lookup.step == DdnsStep::WrongName)
      VYX_LOG(Session, "Wrong DDNS, %s", typed.c_str());
    else
      VYX_LOG(Session, "req_tarka_ddns failed\n");
  };
  l.furtherConnected = [](int sock) { VYX_LOG(Session, "Connect Success: %d", sock); };
  return l;
}

}  // namespace

DriverPolicy liveDriverPolicy(DvrSession& session, MediaPipeline& media, KeepAliveLoop& keepAlive) {
  DriverPolicy p;
  p.threadName = "driver";
  p.streamKind = kStreamLive;
  p.ddnsCheckLength = 79;
  p.steps = liveSteps();
  p.lines = liveLines();
  p.cancelledFailure = DriverPolicy::CancelledFailure::KeepsText;
  p.connectedStatus = "Receiving DVR Time...";
  p.loginOptional = true;
  p.askLiveTransfer = true;
  p.pauseAfterPlay = true;
  // Returns null when both start, else the text of the first that failed; the render thread is not
  // tried at all when the decoder threads fail.
  p.startMedia = [&media](int n) -> const char* {
    if (!media.decoders.startDecoderThreads(n)) return "decoder threads not started";
    if (!media.renderThread.startRenderThread(n)) return "render thread not started";
    return nullptr;
  };
  // Resets the login count before asking channel 0 for its video, and returns what startLiveVideo
  // returns, which is false when the keep-alive loop could not start.
  p.oneChannel = [&session, &keepAlive] {
    session.state().clearLoginCount();
    return startLiveVideo(session, keepAlive, 1);
  };
  // Stops in the reverse of startMedia's order: the render thread first, then the decoder threads.
  p.stopMedia = [&media] {
    media.renderThread.stopRenderThread();
    media.decoders.stopDecoderThreads();
  };
  return p;
}

}  // namespace vyx
