/*
 * Assembles the DriverPolicy that the shared session driver runs for playback: the text each
 * failing step reports, the log lines for failures and session ends, and the hooks that clear the
 * play times, start and stop the decode-and-draw threads, give a one-channel DVR its pause and
 * send loop, and leave the play state stopped. The hooks capture the render threads, play state
 * and panel by reference, so these must outlive the returned policy.
 */
#include "playback/playback_driver_policy.h"

#include "common/log.h"
#include "playback/play_state.h"

namespace vyx {
namespace {

DriverPolicy::Steps playbackSteps() {
  DriverPolicy::Steps s;
  s.requestsNotStarted = "Request Thread Not Started";
  s.startFailed = "Session Start Failed";
  s.wrongDdns = "Wrong DDNS";
  s.ddnsFailed = "DDNS Request Failed";
  s.connect0 = "Connection Failed At CH-0";
  s.optionSend = "RTSP Option Send Failed";
  s.optionRecv = "RTSP Option Recv Failed";
  s.describeSend = "RTSP Descrip Send Failed";
  s.describeRecv = "rtsp describe recv failed";
  s.setupSend = "Set Up Send Failed";
  s.setupRecv = "Set Up Recv Failed";
  s.askLoginSend = "RTSP Ask-Login Send Failed";
  s.loginRecv = "RTSP Reply-Login Recv Failed";
  s.loginRefused = "Login Refused";
  s.playSend = "Rtsp Play Send Failed";
  s.playRecv = "Rtsp Play Recv Failed";
  s.connectFurther = "Connection Failed At A Further Channel";
  s.optionFurther = "Rtsp Option Failed";
  s.receiveNotStarted = "Search Recv Thread Not Started";
  return s;
}

DriverPolicy::Lines playbackLines() {
  DriverPolicy::Lines l;
  l.component = log::Component::Playback;
  l.start = "#### startSearchThread";
  // A null step means nothing failed and logs nothing; a step that fails after a cancel is logged
  // as User Cancel, with the step in brackets.
  l.failure = [](const char* step, bool cancelled) {
    if (!step) return;
    if (cancelled)
      VYX_LOG(Playback, "End of searchCommThread : Error = User Cancel (%s)", step);
    else
      VYX_LOG(Playback, "End of searchCommThread : Error = %s", step);
  };
  l.ddnsFailure = [](const DdnsLookupResult& lookup, const std::string&) {
    // Only a wrong name is logged here; any other lookup failure leaves no line.
    if (lookup.step == DdnsStep::WrongName) VYX_LOG(Playback, "Wrong DDNS : %s\n", lookup.lower.c_str());
  };
  // What ended it: the user, or a failure another thread raised.
  l.ended = [](std::int32_t code) {
    // Code 0 is the user's stop, kNetworkFailure is a receive or send failure, and any other code
    // is logged as no valid reply.
    if (code == 0)
      VYX_LOG(Playback, "End of searchCommThread : Error = User Cancel\n");
    else if (code == kNetworkFailure)
      VYX_LOG(Playback, "End of searchCommThread : Error = Network Failure (receive or send)\n");
    else
      VYX_LOG(Playback, "End of searchCommThread : Error = No Valid Reply\n");
  };
  return l;
}

}  // namespace

DriverPolicy playbackDriverPolicy(SearchRenderThreads& render, PlaybackState& play, PlaybackPanelPort& panel,
                                  std::function<void()> allPlaying) {
  DriverPolicy p;
  p.threadName = "search-driver";
  p.streamKind = kStreamPlayback;
  p.ddnsCheckLength = 80;
  p.steps = playbackSteps();
  p.lines = playbackLines();
  p.cancelledFailure = DriverPolicy::CancelledFailure::UserCancel;
  p.connectedStatus = "Connected";
  p.ddnsLogAfterPause = true;
  p.forgetDeviceAddr = true;
  p.notStartedReadsState = true;
  p.oneChannelAfterConnected = true;
  p.stopMediaFirst = true;
  p.reset = [&play] { play.clearTimes(); };
  // Returns the failure text, or nullptr once the threads for n channels are running.
  p.startMedia = [&render](int n) -> const char* {
    if (!render.startSearchRenderThread(n)) return "Search Render Thread Not Started";
    VYX_LOG(Playback, "start SearchRecvThread");
    return nullptr;
  };
  // With an empty callback oneChannel stays unset; otherwise the hook runs the callback and always
  // reports success.
  if (allPlaying) {
    p.oneChannel = [allPlaying = std::move(allPlaying)] {
      allPlaying();
      return true;
    };
  }
  p.stopMedia = [&render] {
    render.cancelSearchRenderThread();
    render.stopSearchRenderThread();
  };
  // Sets the speed to stopped and clears the times once teardown is done, so the state matches the
  // stopped play state that endShown then reports.
  p.afterTeardown = [&play] {
    play.exchangeSpeed(play::kStopped);
    play.clearTimes();
  };
  p.endShown = [&panel] { panel.onPlayState(play::kStopped); };
  return p;
}

}  // namespace vyx
