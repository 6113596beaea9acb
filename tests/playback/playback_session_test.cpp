// The playback session against the DVR simulator: the handshake of 1, 4 and
// 16 channels with the first pause once every channel has logged in, the search
// commands of both forms with the ladders and the same play, the keep-alive
// period, refusals and a handshake that ends, a DVR that goes away, and stops
// that leave no thread behind.
#include <gtest/gtest.h>

#include <thread>

#include "live_support.h"
#include "playback/play_state.h"
#include "playback_support.h"
#include "session/protocol_codes.h"
#include "recording_playback_panel.h"

namespace vyx {
namespace {

using namespace std::chrono_literals;
using dvrsim::DvrSim;
using test::RecordingPlaybackPanel;

struct Running {
  explicit Running(dvrsim::DvrSimOptions o) : sim(std::move(o)) { port = sim.start(); }
  DvrSim sim;
  int port = -1;
};

// Every channel goes through its handshake; once every login is accepted and
// a PLAY reply follows, the session pauses (one ASK_SEARCHTRANSFER with cmd
// 16) and starts its keep-alives. A one-channel DVR gets both from the driver.
TEST(PlaybackSession, HandshakeThenOnePauseAfterTheLastPlay) {
  for (int n : {1, 4, 16}) {
    SCOPED_TRACE(n);
    Running dvr(test::simOptions(n));
    ASSERT_GT(dvr.port, 0) << dvr.sim.error();
    RecordingPlaybackPanel panel;
    PlaybackSession session(panel, test::playbackOptions());
    session.start(test::connectTo(dvr.port));
    ASSERT_TRUE(panel.waitForState(ConnState::Connected, 15s));
    ASSERT_TRUE(panel.waitForPlayState(play::kPaused, 15s));
    EXPECT_EQ(session.currPlaySpeed(), play::kPaused);
    ASSERT_TRUE(test::waitUntil([&] { return !dvr.sim.keepAlives(0).empty(); }, 5s)) << "send loop running";
    // Each channel's PLAY goes out on its own connection: the simulator may
    // read the last one after the pause and the first keep-alive on channel 0.
    const auto plays = [&] {
      int count = 0;
      for (const auto& r : dvr.sim.requests()) count += r.method == "PLAY";
      return count;
    };
    EXPECT_TRUE(test::waitUntil([&] { return plays() >= n; }, 5s));
    // The pause waits for every login to be accepted and for a PLAY reply
    // after that; which channel's PLAY reply comes first is not fixed, but
    // the last login request was read before the pause was sent.
    std::int64_t lastLogin = 0, pause = 0;
    for (const auto& r : dvr.sim.requests()) {
      if (r.method == "PLAY") {
        EXPECT_NE(r.url.find("/Playback/Channel="), std::string::npos) << r.url;
      }
      if (r.vyxc && r.code == ASK_LOGIN) lastLogin = std::max(lastLogin, r.monoUs);
      if (r.vyxc && r.code == ASK_SEARCHTRANSFER) pause = r.monoUs;
    }
    EXPECT_EQ(plays(), n);
    EXPECT_GT(lastLogin, 0);
    EXPECT_GT(pause, lastLogin);
    const auto commands = test::searchCommands(dvr.sim);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].cmd, play::kPaused);
    EXPECT_EQ(commands[0].mask, 0);
    for (int ch = 0; ch < 16; ++ch) EXPECT_EQ(session.channelConnected(ch), ch < n) << ch;
    EXPECT_EQ(panel.statuses().front(), "Connected");
    session.stopAndWait();
    EXPECT_EQ(session.endText(), "Disconnected");
    EXPECT_EQ(panel.playStates().back(), play::kStopped);
    EXPECT_TRUE(test::noPlaybackThreadLeft());
  }
}

// The button presses as the DVR hears them, in both forms: the Go time, the
// same play (cmd 0 with the new time), the FF ladder, pause without time or
// mask, and the channel mask without the channels that have no connection.
TEST(PlaybackSession, SearchCommandsOfBothFormsInOrder) {
  const std::uint32_t T = 1797415200;  // 2026-12-16 10:00:00
  for (int version : {6, 8}) {
    SCOPED_TRACE(version);
    auto o = test::simOptions(4);
    o.protocolVersion = version;
    Running dvr(o);
    ASSERT_GT(dvr.port, 0);
    RecordingPlaybackPanel panel;
    PlaybackSession session(panel, test::playbackOptions());
    session.start(test::connectTo(dvr.port));
    ASSERT_TRUE(panel.waitForPlayState(play::kPaused, 15s));
    session.searchTransfer(play::kPlay, T, 0xFFFF);        // Go
    session.searchTransfer(play::kPlay, T + 60, 0xFFFF);   // Go again while playing
    session.searchTransfer(play::nextFastForward(session.currPlaySpeed()), 0, 0x5);
    session.searchTransfer(play::nextFastForward(session.currPlaySpeed()), 0, 0x5);
    session.searchTransfer(play::kPaused, 0, 0xFFFF);
    EXPECT_EQ(session.currPlaySpeed(), play::kPaused);
    ASSERT_TRUE(test::waitUntil([&] { return test::searchCommands(dvr.sim).size() == 6; }, 5s));
    const auto c = test::searchCommands(dvr.sim);
    const bool second = version > 7;
    const std::uint32_t length = second ? 36 : 28;
    struct Want {
      std::uint32_t begin;
      int cmd;
      std::int64_t mask;
    };
    const Want want[] = {{0, 16, 0}, {T, 1, 0xF}, {T + 60, 0, 0xF}, {0, 3, 0x5}, {0, 11, 0x5}, {0, 16, 0}};
    for (std::size_t i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(c[i].length, length);
      EXPECT_EQ(c[i].begin, want[i].begin);
      EXPECT_EQ(c[i].cmd, want[i].cmd);
      EXPECT_EQ(c[i].mask, second ? want[i].mask : -1);
    }
    EXPECT_EQ(panel.playStates(), (std::vector<int>{16, 1, 1, 3, 11, 16}));
    // The DVR can log a request before the sender has counted it.
    EXPECT_TRUE(test::waitUntil([&] { return session.counters().searchTransfersSent == 6u; }, 5s));
  }
}

// Keep-alives every 950 ms below device type 200 and every 4,750 ms from 200
// up, on every channel; a DVR that drops a silent client keeps the session.
// The first keep-alive comes 1 s plus one period after the send loop starts,
// so the DVR's time-out leaves a margin a slow (sanitizer) build can use.
TEST(PlaybackSession, KeepAlivePeriodByDeviceType) {
  struct Case {
    int deviceType, channels;
    std::chrono::milliseconds period;
    int dvrTimeoutMs;
  };
  for (const Case& c : {Case{199, 1, 950ms, 6000}, Case{200, 2, 4750ms, 12000}}) {
    SCOPED_TRACE(c.deviceType);
    auto o = test::simOptions(c.channels);
    o.deviceType = c.deviceType;
    o.keepAliveTimeoutMs = c.dvrTimeoutMs;
    Running dvr(o);
    ASSERT_GT(dvr.port, 0);
    RecordingPlaybackPanel panel;
    PlaybackSession session(panel, test::playbackOptions());
    session.start(test::connectTo(dvr.port));
    ASSERT_TRUE(panel.waitForPlayState(play::kPaused, 15s));
    ASSERT_TRUE(test::waitUntil([&] { return dvr.sim.keepAlives(c.channels - 1).size() >= 3; }, 30s))
        << "status: " << panel.statuses().back();
    const auto k = dvr.sim.keepAlives(c.channels - 1);
    for (std::size_t i = 1; i < 3; ++i) {
      const auto gap = std::chrono::microseconds(k[i].monoUs - k[i - 1].monoUs);
      EXPECT_GT(gap, c.period - 100ms);
      EXPECT_LT(gap, c.period + 400ms);
    }
    EXPECT_TRUE(panel.statuses().size() == 1) << "still connected: " << panel.statuses().back();
    // The DVR may log a keep-alive before the send loop has counted it.
    EXPECT_TRUE(test::waitUntil(
        [&] { return session.counters().keepAlivesSent[static_cast<std::size_t>(c.channels - 1)] >= 3u; }, 2s));
    session.stopAndWait();
  }
}

// A refused login on channel 0 ends the connect with its text; on a further
// channel, or a further channel's handshake that cannot go on (a DESCRIBE
// reply without body), the session ends at once with the refusal text or
// "Connection Failed" instead of staying up showing nothing.
TEST(PlaybackSession, RefusalsAndAHandshakeThatEnds) {
  struct Case {
    const char* name;
    dvrsim::FaultKind fault;
    int channel;
    bool connects;
    const char* endText;
    EndReason reason;
    const char* method = "";
  };
  const Case cases[] = {
      {"login refused on channel 0", dvrsim::FaultKind::RefuseLogin, 0, false, "Invalid Password",
       EndReason::Refused},
      {"login refused on channel 3", dvrsim::FaultKind::RefuseLogin, 3, true, "Invalid Password",
       EndReason::Refused},
      {"DESCRIBE without body on channel 2", dvrsim::FaultKind::DescribeNoBody, 2, true, "Connection Failed",
       EndReason::Lost},
      {"login reply that never comes on channel 0", dvrsim::FaultKind::NoReply, 0, false, "Connection Failed",
       EndReason::ConnectFailed, "GET_PARAMETER"},
      {"unreadable login reply on channel 0", dvrsim::FaultKind::HugeContentLength, 0, false,
       "Connection Failed", EndReason::ConnectFailed, "GET_PARAMETER"},
      {"unreadable login reply on channel 2", dvrsim::FaultKind::HugeContentLength, 2, true, "Connection Failed",
       EndReason::Lost, "GET_PARAMETER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto o = test::simOptions(4);
    dvrsim::FaultSpec f;
    f.kind = c.fault;
    f.channel = c.channel;
    if (*c.method) f.method = c.method;
    o.faults = {f};
    Running dvr(o);
    RecordingPlaybackPanel panel;
    PlaybackSessionOptions options = test::playbackOptions();
    if (c.fault == dvrsim::FaultKind::NoReply) options.replyWait = 2s;
    PlaybackSession session(panel, options);
    session.start(test::connectTo(dvr.port));
    ASSERT_TRUE(panel.waitForState(ConnState::Idle, 10s));
    EXPECT_EQ(session.endText(), c.endText);
    EXPECT_EQ(session.end().reason, c.reason);
    const auto states = panel.states();
    EXPECT_EQ(states.front() == ConnState::Connected, c.connects);
    EXPECT_TRUE(panel.playStates().empty() || panel.playStates().back() == play::kStopped);
    EXPECT_TRUE(test::searchCommands(dvr.sim).empty()) << "no pause: not every channel plays";
    EXPECT_TRUE(test::waitUntil([&] { return dvr.sim.openConnections() == 0; }, 20s));
    EXPECT_TRUE(test::noPlaybackThreadLeft());
  }
}

// A further channel whose PLAY is never answered is given up after the reply
// wait: its pane says so, nothing more goes to it, and the others pause and
// play as if it had never been there.
TEST(PlaybackSession, AChannelThatNeverPlaysIsGivenUp) {
  auto o = test::simOptions(4);
  dvrsim::FaultSpec f;
  f.kind = dvrsim::FaultKind::NoReply;
  f.channel = 2;
  f.method = "PLAY";
  o.faults = {f};
  Running dvr(o);
  RecordingPlaybackPanel panel;
  PlaybackSessionOptions options = test::playbackOptions();
  options.replyWait = 2s;
  PlaybackSession session(panel, options);
  session.start(test::connectTo(dvr.port));
  ASSERT_TRUE(panel.waitForPlayState(play::kPaused, 15s));
  EXPECT_FALSE(session.channelConnected(2));
  EXPECT_EQ(panel.views.view(2).notice(), ChannelNotice::ConnectionFailed);
  EXPECT_EQ(panel.views.view(1).notice(), ChannelNotice::None);
  session.searchTransfer(play::kPlay, 1797415200, 0xFFFF);
  ASSERT_TRUE(test::waitUntil([&] { return !dvr.sim.keepAlives(0).empty(); }, 5s)) << "send loop running";
  EXPECT_TRUE(dvr.sim.keepAlives(2).empty());
  const auto commands = test::searchCommands(dvr.sim);
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands[0].cmd, play::kPaused);
  session.stopAndWait();
  EXPECT_EQ(session.endText(), "Disconnected");
  EXPECT_EQ(panel.views.view(2).notice(), ChannelNotice::None);
  EXPECT_TRUE(test::noPlaybackThreadLeft());
}

// A DVR that closes every connection during playback ends the session at
// once ("Disconnected"): the end of a stream is not taken for silence.
TEST(PlaybackSession, DvrThatClosesEndsTheSession) {
  Running dvr(test::simOptions(4));
  RecordingPlaybackPanel panel;
  PlaybackSession session(panel, test::playbackOptions());
  session.start(test::connectTo(dvr.port));
  ASSERT_TRUE(panel.waitForPlayState(play::kPaused, 15s));
  session.searchTransfer(play::kPlay, 1797415200, 0xFFFF);
  dvr.sim.stop();
  ASSERT_TRUE(panel.waitForState(ConnState::Idle, 20s));
  EXPECT_EQ(session.endText(), "Disconnected");
  EXPECT_EQ(session.currPlaySpeed(), play::kStopped);
  EXPECT_TRUE(test::noPlaybackThreadLeft());
}

// stop() from every state of a session returns at once, the teardown ends
// every thread and every connection, and the session can start again.
TEST(PlaybackSession, StopInEveryStateLeavesNothingRunning) {
  auto o = test::simOptions(4);
  dvrsim::FaultSpec f;
  f.kind = dvrsim::FaultKind::StopAfterLogin;
  f.channel = 0;
  f.forMs = 60000;
  f.count = 1;
  o.faults = {f};
  Running dvr(o);
  RecordingPlaybackPanel panel;
  PlaybackSession session(panel, test::playbackOptions());
  enum class State { HandshakeWaiting, Paused, Playing, FastForward, Stepping };
  for (State s : {State::HandshakeWaiting, State::Paused, State::Playing, State::FastForward, State::Stepping}) {
    SCOPED_TRACE(static_cast<int>(s));
    const std::size_t idleBefore = panel.states().size();
    session.start(test::connectTo(dvr.port));
    if (s == State::HandshakeWaiting) {
      // The DVR does not answer the login: the driver waits in its read.
      ASSERT_TRUE(dvr.sim.waitForRequest([](const auto& r) { return r.vyxc && r.code == ASK_LOGIN; }, 20s));
    } else {
      ASSERT_TRUE(test::waitUntil(
          [&] {
            auto st = panel.states();
            return st.size() > idleBefore && st.back() == ConnState::Connected;
          },
          15s));
      ASSERT_TRUE(test::waitUntil([&] { return session.currPlaySpeed() == play::kPaused; }, 15s));
      if (s != State::Paused) session.searchTransfer(play::kPlay, 1797415200, 0xFFFF);
      if (s == State::FastForward) session.searchTransfer(play::kFf1, 0, 0xFFFF);
      if (s == State::Stepping) {
        session.searchTransfer(play::kPaused, 0, 0xFFFF);
        session.searchTransfer(play::kStepForward, 0, 0xFFFF);
      }
    }
    session.stop();
    ASSERT_TRUE(test::waitUntil([&] { return session.idle(); }, 20s));
    EXPECT_EQ(session.endText(), "Disconnected");
    EXPECT_TRUE(test::noPlaybackThreadLeft());
    EXPECT_TRUE(test::waitUntil([&] { return dvr.sim.openConnections() == 0; }, 20s));
  }
  EXPECT_EQ(session.counters().sessionsStarted, 5u);
}

}  // namespace
}  // namespace vyx
