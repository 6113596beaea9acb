// Channel 0's handshake failing at each step, in a live and in a playback
// session: both end alike (text and reason), and each logs the step in its
// own words, also when the user stops the wait for a reply.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "live_support.h"
#include "log_capture.h"
#include "playback_support.h"
#include "recording_playback_panel.h"
#include "session/protocol_codes.h"

namespace vyx {
namespace {

using namespace std::chrono_literals;
using dvrsim::FaultKind;

// One session of either kind, seen through what the test needs.
struct AnySession {
  std::function<void(const ConnectParams&)> start;
  std::function<void()> stop;
  std::function<bool(std::chrono::milliseconds)> waitForIdle;
  std::function<SessionEnd()> end;
  std::shared_ptr<void> parts;  // the panel and the session
};

constexpr std::chrono::milliseconds kReplyWait{1000};

AnySession liveSession() {
  struct Parts {
    test::RecordingPanel panel;
    LiveSession session{panel, [] {
                          LiveSessionOptions o = test::sessionOptions();
                          o.replyWait = kReplyWait;
                          return o;
                        }()};
  };
  auto p = std::make_shared<Parts>();
  return {[p](const ConnectParams& c) { p->session.start(c); }, [p] { p->session.stop(); },
          [p](std::chrono::milliseconds limit) { return p->panel.waitForIdle(limit); },
          [p] { return p->session.end(); }, p};
}

AnySession playbackSession() {
  struct Parts {
    test::RecordingPlaybackPanel panel;
    PlaybackSession session{panel, [] {
                              PlaybackSessionOptions o = test::playbackOptions(1);
                              o.replyWait = kReplyWait;
                              return o;
                            }()};
  };
  auto p = std::make_shared<Parts>();
  return {[p](const ConnectParams& c) { p->session.start(c); }, [p] { p->session.stop(); },
          [p](std::chrono::milliseconds limit) { return p->panel.waitForState(ConnState::Idle, limit); },
          [p] { return p->session.end(); }, p};
}

// A simulator of four channels whose first request of `method` ("" any)
// meets `kind`. That request is channel 0's: the driver ends channel 0's
// handshake before it connects another (and a new connection has no channel
// before its first request names one, so the fault names none).
struct FaultySim {
  explicit FaultySim(dvrsim::DvrSimOptions o) : sim(std::move(o)) { port = sim.start(); }
  dvrsim::DvrSim sim;
  int port = -1;
};

std::unique_ptr<FaultySim> simWithFault(FaultKind kind, const char* method) {
  auto o = test::simOptions(4);
  dvrsim::FaultSpec f;
  f.kind = kind;
  f.channel = -1;
  f.method = method;
  o.faults = {f};
  return std::make_unique<FaultySim>(std::move(o));
}

struct StepCase {
  const char* name;
  FaultKind fault;
  const char* method;  // NoReply: the request left unanswered
  EndReason reason;
  const char* liveLine;
  const char* playbackLine;
};

TEST(DriverSteps, EachFailingStepOfChannel0IsLoggedInTheSessionsOwnWords) {
  const StepCase cases[] = {
      {"OPTIONS", FaultKind::NoReply, "OPTIONS", EndReason::ConnectFailed, "rtsp option recv failed.",
       "End of searchCommThread : Error = RTSP Option Recv Failed"},
      {"DESCRIBE", FaultKind::NoReply, "DESCRIBE", EndReason::ConnectFailed, "rtsp describe recv failed.",
       "End of searchCommThread : Error = rtsp describe recv failed"},
      {"SETUP", FaultKind::NoReply, "SETUP", EndReason::ConnectFailed, "rtsp setup recv failed.",
       "End of searchCommThread : Error = Set Up Recv Failed"},
      {"login", FaultKind::NoReply, "GET_PARAMETER", EndReason::ConnectFailed, "rtsp reply_login recv failed.",
       "End of searchCommThread : Error = RTSP Reply-Login Recv Failed"},
      {"refused login", FaultKind::RefuseLogin, "", EndReason::Refused, "rtsp reply_login recv failed.",
       "End of searchCommThread : Error = Login Refused"},
      {"PLAY", FaultKind::NoReply, "PLAY", EndReason::ConnectFailed, "rtsp play recv failed.",
       "End of searchCommThread : Error = Rtsp Play Recv Failed"},
  };
  for (const StepCase& c : cases) {
    for (const bool live : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (live ? ", live" : ", playback"));
      const auto sim = simWithFault(c.fault, c.method);
      ASSERT_GT(sim->port, 0) << sim->sim.error();
      test::LogCapture log;
      AnySession s = live ? liveSession() : playbackSession();
      s.start(test::connectTo(sim->port));
      ASSERT_TRUE(s.waitForIdle(kReplyWait + 10s));
      const SessionEnd end = s.end();
      EXPECT_EQ(end.reason, c.reason);
      if (c.reason == EndReason::ConnectFailed) {
        EXPECT_EQ(end.text, "Connection Failed");
      }
      EXPECT_EQ(log.count(live ? c.liveLine : c.playbackLine), 1);
    }
  }
}

// The user stops while the driver waits for the login reply: the session
// counts as stopped and shows "Disconnected"; the playback log says the user
// cancelled that step.
TEST(DriverSteps, AStopDuringTheLoginWaitEndsAsStopped) {
  for (const bool live : {true, false}) {
    SCOPED_TRACE(live ? "live" : "playback");
    const auto sim = simWithFault(FaultKind::NoReply, "GET_PARAMETER");
    ASSERT_GT(sim->port, 0) << sim->sim.error();
    test::LogCapture log;
    AnySession s = live ? liveSession() : playbackSession();
    s.start(test::connectTo(sim->port));
    const auto loginAsked = [&] {
      for (const auto& r : sim->sim.requests())
        if (r.vyxc && r.code == ASK_LOGIN) return true;
      return false;
    };
    ASSERT_TRUE(test::waitUntil(loginAsked, 10s));
    s.stop();
    ASSERT_TRUE(s.waitForIdle(5s));
    const SessionEnd end = s.end();
    EXPECT_EQ(end.reason, EndReason::Stopped);
    EXPECT_EQ(end.text, "Disconnected");
    if (live) {
      EXPECT_EQ(log.count("rtsp reply_login recv failed."), 1);
    } else {
      EXPECT_EQ(log.count("End of searchCommThread : Error = User Cancel (RTSP Reply-Login Recv Failed)"), 1);
    }
  }
}

}  // namespace
}  // namespace vyx
