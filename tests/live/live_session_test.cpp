// The live session end to end against the DVR simulator on 127.0.0.1: from
// start() to labelled pictures of every channel, the refusals and failures of
// a connect, the end of a session, and what reaches the DVR while it runs.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "live_support.h"

namespace vyx {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using dvrsim::DvrSim;
using test::RecordingPanel;

// After the end of a session: one Idle report after the end text, every
// socket closed on both sides, no session thread left.
void expectEnded(LiveSession& session, RecordingPanel& panel, DvrSim& sim, const std::string& text) {
  ASSERT_TRUE(panel.waitForIdle(5s));
  ASSERT_TRUE(test::waitUntil([&] { return session.idle(); }, 20s));
  EXPECT_EQ(session.endText(), text);
  ASSERT_FALSE(panel.statuses().empty());
  EXPECT_EQ(panel.statuses().back(), text);
  EXPECT_EQ(panel.states().back(), ConnState::Idle);
  EXPECT_EQ(panel.idleReports(), 1);
  for (int ch = 0; ch < 16; ++ch) EXPECT_FALSE(session.channelConnected(ch)) << ch;
  EXPECT_TRUE(test::waitUntil([&] { return sim.openConnections() == 0; }, 3s)) << sim.openConnections();
  EXPECT_TRUE(test::noSessionThreadLeft());
}

// --- channel counts ---------------------------------------------------------

class ChannelCount : public ::testing::TestWithParam<int> {};

TEST_P(ChannelCount, EveryChannelShowsItsOwnPictures) {
  const int n = GetParam();
  auto o = test::simOptions(n);
  o.dvrClock = 1262304000;  // 2010-01-01 00:00:00 UTC
  DvrSim sim(o);
  const int port = sim.start();
  ASSERT_GT(port, 0) << sim.error();
  RecordingPanel panel;
  LiveSession session(panel, test::sessionOptions());
  session.start(test::connectTo(port));
  ASSERT_TRUE(panel.waitForConnected(10s));
  ASSERT_TRUE(test::waitUntil([&] { return !panel.statuses().empty(); }, 20s));
  EXPECT_EQ(panel.statuses().front(), "Receiving DVR Time...");
  EXPECT_EQ(session.loginInfo().max_channel, n);
  EXPECT_TRUE(test::waitUntil([&] { return sim.connectionsAccepted() == n; }, 20s));

  // Every channel count shows pictures without a request from the layout,
  // one channel included (no further channel's PLAY reply starts it there).
  ASSERT_TRUE(test::waitForPictures(panel, n, 3, 20s));
  for (int ch = 0; ch < 16; ++ch) {
    EXPECT_EQ(panel.view(ch).otherPictures(), 0) << "channel " << ch;
    if (ch >= n) {
      EXPECT_EQ(panel.view(ch).images(), 0) << "channel " << ch;
    }
  }
  // The DVR clock comes from the RTCP sender reports.
  ASSERT_TRUE(test::waitUntil([&] { return session.dvrTime(n - 1) != 0; }, 3s));
  EXPECT_GE(session.dvrTime(n - 1), 1262304000);
  EXPECT_LT(session.dvrTime(n - 1), 1262304000 + 60);
  EXPECT_EQ(sim.connectionsAccepted(), n) << "exactly one connection per channel";

  const auto before = Clock::now();
  session.stop();
  EXPECT_LT(Clock::now() - before, 250ms);
  expectEnded(session, panel, sim, "Disconnected");
  EXPECT_EQ(session.counters().sessionsStarted, 1u);
}

INSTANTIATE_TEST_SUITE_P(LiveSession, ChannelCount, ::testing::Values(16, 4, 1));

// --- refusals and failures of a connect --------------------------------------

struct RefusalCase {
  const char* name;
  std::optional<int> loginResult;
  const char* password;
  const char* text;
};
// Test names and messages show the case by its name.
void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class LoginRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(LoginRefusal, EndsWithTheRefusalText) {
  const RefusalCase& c = GetParam();
  auto o = test::simOptions(4);
  o.forcedLoginResult = c.loginResult;
  DvrSim sim(o);
  const int port = sim.start();
  ASSERT_GT(port, 0);
  RecordingPanel panel;
  LiveSession session(panel, test::sessionOptions());
  auto params = test::connectTo(port);
  params.password = c.password;
  session.start(params);
  expectEnded(session, panel, sim, c.text);
  EXPECT_FALSE(panel.connected());
  EXPECT_EQ(sim.connectionsAccepted(), 1);
  EXPECT_EQ(session.end().reason, EndReason::Refused);
  EXPECT_EQ(session.end().loginResult, c.loginResult.value_or(-3));
}

INSTANTIATE_TEST_SUITE_P(LiveSession, LoginRefusal,
                         ::testing::Values(RefusalCase{"WrongPassword", std::nullopt, "2222",
                                                       "Invalid Password"},
                                           RefusalCase{"Forced3", -3, "1111", "Invalid Password"},
                                           RefusalCase{"MaxConnection", -4, "1111", "Max connection"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Parameter sets aggregated in one STAP-A packet, as many cameras send them:
// every channel plays, and nothing but the packets before the first SPS is
// dropped.
TEST(LiveSession, ParameterSetsInAnAggregationPacket) {
  auto o = test::simOptions(4);
  o.stapA = true;
  DvrSim sim(o);
  const int port = sim.start();
  ASSERT_GT(port, 0) << sim.error();
  RecordingPanel panel;
  LiveSession session(panel, test::sessionOptions());
  session.start(test::connectTo(port));
  ASSERT_TRUE(panel.waitForConnected(10s));
  ASSERT_TRUE(test::waitForPictures(panel, 4, 3, 20s));
  for (int ch = 0; ch < 4; ++ch) {
    const ChannelStats& st = session.mediaStats().ch[static_cast<std::size_t>(ch)];
    EXPECT_GT(st.frames_assembled.load(), 0u) << ch;
    EXPECT_EQ(st.network_drops.load(), 0u) << ch;
    EXPECT_EQ(st.decoder_errors.load(), 0u) << ch;
    EXPECT_EQ(panel.view(ch).otherPictures(), 0) << ch;
  }
  session.stopAndWait();
  EXPECT_EQ(session.end().reason, EndReason::Stopped);
}

// A refused connection ends the start at once, not after a reply wait (5 s).
TEST(LiveSession, RefusedConnectionFailsAtOnce) {
  RecordingPanel panel;
  LiveSession session(panel, test::sessionOptions());
  const auto before = Clock::now();
  session.start(test::connectTo(test::closedPort()));
  ASSERT_TRUE(panel.waitForIdle(20s));
  EXPECT_LT(Clock::now() - before, 4s);
  EXPECT_EQ(session.endText(), "Connection Failed");
  EXPECT_FALSE(panel.connected());
  ASSERT_TRUE(test::waitUntil([&] { return session.idle(); }, 20s));
}

// A DVR that takes the connection and never answers: Disconnect returns at
// once and the teardown ends the attempt within a stop slice.
TEST(LiveSession, DisconnectWhileConnecting) {
  test::SilentListener listener;
  ASSERT_GT(listener.port(), 0);
  RecordingPanel panel;
  LiveSession session(panel, test::sessionOptions());
  session.start(test::connectTo(listener.port()));
  std::this_thread::sleep_for(400ms);
  EXPECT_FALSE(session.idle()) << "still waiting for the OPTIONS reply";
  const auto before = Clock::now();
  session.stop();
  EXPECT_LT(Clock::now() - before, 250ms);
  ASSERT_TRUE(panel.waitForIdle(20s));
  EXPECT_LT(Clock::now() - before, 4s);
  EXPECT_EQ(session.endText(), "Connection Failed");
  EXPECT_EQ(panel.idleReports(), 1);
  EXPECT_FALSE(panel.connected());
  ASSERT_TRUE(test::waitUntil([&] { return session.idle(); }, 20s));
  EXPECT_TRUE(test::noSessionThreadLeft());
  session.stop();  // nothing running: nothing more is reported
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(panel.idleReports(), 1);
}

// A peer that takes the connection and never answers (some other service on
// that port): the attempt ends with "Connection Failed" once the reply wait
// has run out, without the user's Disconnect.
TEST(LiveSession, SilentPeerEndsWithinTheReplyWait) {
  test::SilentListener listener;
  ASSERT_GT(listener.port(), 0);
  RecordingPanel panel;
  auto options = test::sessionOptions();
  options.replyWait = 600ms;
  LiveSession session(panel, options);
  const auto before = Clock::now();
  session.start(test::connectTo(listener.port()));
  ASSERT_TRUE(panel.waitForIdle(5s));
  EXPECT_GE(Clock::now() - before, 600ms) << "the OPTIONS reply was waited for";
  EXPECT_EQ(session.endText(), "Connection Failed");
  EXPECT_FALSE(panel.connected());
  EXPECT_EQ(panel.idleReports(), 1);
  ASSERT_TRUE(test::waitUntil([&] { return session.idle(); }, 20s));
}

// --- the end of a running session ---------------------------------------------

TEST(LiveSession, LostConnectionEndsAOneChannelSession) {
  DvrSim sim(test::simOptions(1));
  const int port = sim.start();
  ASSERT_GT(port, 0);
  RecordingPanel panel;
  LiveSession session(panel, test::sessionOptions());
  session.start(test::connectTo(port));
  ASSERT_TRUE(panel.waitForConnected(10s));
  ASSERT_TRUE(test::waitForPictures(panel, 1, 2, 10s));
  sim.stop();
  expectEnded(session, panel, sim, "Disconnected");
  EXPECT_GT(panel.view(0).logos(), 0) << "the views show the logo again";
}

TEST(LiveSession, CSeqKeepsGrowingAcrossSessions) {
  DvrSim sim(test::simOptions(2));
  const int port = sim.start();
  ASSERT_GT(port, 0);
  RecordingPanel panel;
  LiveSession session(panel, test::sessionOptions());
  int firstConnections = 0;
  for (int round = 0; round < 2; ++round) {
    session.start(test::connectTo(port));
    ASSERT_TRUE(panel.waitForConnected(10s));
    ASSERT_TRUE(test::waitUntil([&] { return sim.connectionsAccepted() == 2 * (round + 1); }, 5s));
    session.stopAndWait();
    EXPECT_TRUE(session.idle());
    if (round == 0) firstConnections = sim.connectionsAccepted();
  }
  // Channel 0 is always the first connection of its session. The CSeq
  // values are read from the heads: they are unsigned 32-bit numbers.
  auto cseqOf = [](const std::string& head) -> std::int64_t {
    const std::size_t p = head.find("CSeq: ");
    return p == std::string::npos ? -1 : std::strtoll(head.c_str() + p + 6, nullptr, 10);
  };
  std::int64_t lastFirst = -1, firstSecond = -1;
  for (const auto& r : sim.requests()) {
    const std::int64_t cseq = cseqOf(r.head);
    if (cseq < 0) continue;
    if (r.connection == 1) lastFirst = std::max(lastFirst, cseq);
    if (r.connection == firstConnections + 1 && firstSecond < 0) firstSecond = cseq;
  }
  ASSERT_GT(lastFirst, 0);
  ASSERT_GT(firstSecond, 0);
  EXPECT_GT(firstSecond, lastFirst);
  EXPECT_EQ(session.counters().sessionsStarted, 2u);
  EXPECT_EQ(panel.idleReports(), 2);
}

// A DVR that does not list GET_PARAMETER announces no version: its requests
// carry 255 (version -1), not the version of the DVR the window saw before.
TEST(LiveSession, ProtocolVersionDoesNotCarryOver) {
  auto announcing = test::simOptions(1);
  announcing.protocolVersion = 6;
  auto silent = test::simOptions(1);
  silent.announceGetParameter = false;
  DvrSim first(announcing), second(silent);
  RecordingPanel panel;
  LiveSession session(panel, test::sessionOptions());
  auto isLogin = [](const dvrsim::ReceivedRequest& r) { return r.vyxc && r.code == 0x10; };
  auto loginVersion = [&](DvrSim& sim) {
    const int port = sim.start();
    EXPECT_GT(port, 0);
    session.start(test::connectTo(port));
    EXPECT_TRUE(sim.waitForRequest(isLogin, 10s));
    session.stopAndWait();
    for (const auto& r : sim.requests())
      if (isLogin(r)) return r.version;
    return -1;
  };
  EXPECT_EQ(loginVersion(first), 6);
  EXPECT_EQ(loginVersion(second), 255);
}

// --- requests from the main thread ----------------------------------------------

TEST(LiveSession, PtzAndLiveTransferRequestsReachTheDvr) {
  DvrSim sim(test::simOptions(4));
  const int port = sim.start();
  ASSERT_GT(port, 0);
  RecordingPanel panel;
  LiveSession session(panel, test::sessionOptions());
  session.start(test::connectTo(port));
  ASSERT_TRUE(panel.waitForConnected(10s));
  ASSERT_TRUE(test::waitForPictures(panel, 4, 1, 20s));

  // Press and release of a PTZ button on channel 3: the button's code, then stop.
  session.requestPtz(3, 3, 1);
  session.requestPtz(3, 0, 1);
  ASSERT_TRUE(test::waitUntil([&] { return sim.ptzCommands().size() == 2; }, 3s));
  const auto ptz = sim.ptzCommands();
  EXPECT_EQ(ptz[0].channel, 3);
  EXPECT_EQ(ptz[0].cmd, 3);
  EXPECT_EQ(ptz[0].preset, 1);
  EXPECT_EQ(ptz[1].channel, 3);
  EXPECT_EQ(ptz[1].cmd, 0);
  EXPECT_EQ(ptz[1].preset, 1);

  // Stop channel 2's video, then start it again. The handshake sent a stop
  // of its own: the one asked for here is the next.
  auto stops = [&] {
    std::size_t count = 0;
    for (const auto& r : sim.requests())
      if (r.channel == 2 && r.vyxc && r.code == 0x16 && r.body.size() > 16 && r.body[16] == 0 &&
          r.fields.find("result=0") != std::string::npos)
        ++count;
    return count;
  };
  const std::size_t handshakeStops = stops();
  session.requestLiveTransfer(2, false);
  ASSERT_TRUE(test::waitUntil([&] { return stops() > handshakeStops; }, 3s));
  std::this_thread::sleep_for(300ms);
  const auto stopped = sim.framesSent(2);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(sim.framesSent(2), stopped);
  EXPECT_GT(sim.framesSent(1), 0u);
  session.requestLiveTransfer(2, true);
  ASSERT_TRUE(sim.waitForFrames(2, stopped + 5, 20s));
  session.stopAndWait();
}

// Layout presses while the channels are still in their handshake: a request
// sent then would be read as the channel's handshake reply. They wait until
// the channel plays, so every channel's handshake runs undisturbed and the
// last press (video on everywhere) still reaches every channel.
TEST(LiveSession, LayoutPressesDuringTheHandshakeLeaveEveryChannelPlaying) {
  constexpr int n = 8;
  DvrSim sim(test::simOptions(n));
  const int port = sim.start();
  ASSERT_GT(port, 0);
  RecordingPanel panel;
  LiveSession session(panel, test::sessionOptions());
  session.start(test::connectTo(port));
  const auto until = Clock::now() + 1500ms;
  while (Clock::now() < until) {
    for (int ch = 0; ch < 16; ++ch) session.requestLiveTransfer(ch, false);
    for (int ch = 0; ch < n; ++ch) session.requestLiveTransfer(ch, true);
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(panel.waitForConnected(20s));
  ASSERT_TRUE(test::waitForPictures(panel, n, 3, 20s));
  ASSERT_TRUE(test::waitUntil([&] { return sim.keepAlives(n - 1).size() >= 1; }, 5s)) << "keep-alives run";

  // On every connection the handshake comes first, with nothing in between.
  const std::vector<std::string> handshake = {"OPTIONS", "DESCRIBE",     "SETUP",
                                              "LOGIN",   "LIVETRANSFER", "PLAY"};
  std::map<int, std::vector<std::string>> seen;
  for (const auto& r : sim.requests()) {
    if (r.method == "$") continue;
    auto& v = seen[r.connection];
    if (v.size() == handshake.size()) continue;
    v.push_back(!r.vyxc ? r.method : r.code == 0x10 ? "LOGIN" : r.code == 0x16 ? "LIVETRANSFER" : "other");
  }
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(n));
  for (const auto& [connection, methods] : seen) EXPECT_EQ(methods, handshake) << "connection " << connection;
  session.stopAndWait();
}

// A DVR that stops taking data: requests pile up on the session's sending
// side while the main thread's calls return at once, and Disconnect still
// ends the session within a stop slice per thread.
TEST(LiveSession, MainThreadNeverWaitsOnAStuckDvr) {
  auto o = test::simOptions(2);
  dvrsim::FaultSpec slow;
  slow.kind = dvrsim::FaultKind::SlowReader;
  slow.channel = 1;
  slow.afterMs = 1500;  // from channel 1's login: the session is up by then
  slow.forMs = 20000;
  o.faults = {slow};
  DvrSim sim(o);
  const int port = sim.start();
  ASSERT_GT(port, 0);
  RecordingPanel panel;
  LiveSession session(panel, test::sessionOptions());
  session.start(test::connectTo(port));
  ASSERT_TRUE(panel.waitForConnected(10s));
  ASSERT_TRUE(sim.waitForFrames(1, 1, 1400ms)) << "the video of both channels runs";
  std::this_thread::sleep_for(1600ms);  // the DVR no longer reads channel 1

  auto before = Clock::now();
  for (int i = 0; i < 200; ++i) session.requestPtz(1, 3, 1);
  EXPECT_LT(Clock::now() - before, 100ms);
  std::this_thread::sleep_for(1s);  // the socket's buffers fill up; the sender waits
  EXPECT_LT(sim.ptzCommands().size(), 200u);
  before = Clock::now();
  session.requestLiveTransfer(1, true);
  session.stop();
  EXPECT_LT(Clock::now() - before, 250ms);
  ASSERT_TRUE(panel.waitForIdle(1500ms));
  EXPECT_EQ(session.endText(), "Disconnected");
  ASSERT_TRUE(test::waitUntil([&] { return session.idle(); }, 20s));
  EXPECT_TRUE(test::noSessionThreadLeft());
}

// --- keep-alive ----------------------------------------------------------------

struct KeepAliveCase {
  const char* name;
  int deviceType;
  bool getParameter;
  std::chrono::milliseconds period;
  dvrsim::KeepAliveKind kind;
  int channels = 2;
};
// Test names and messages show the case by its name.
void PrintTo(const KeepAliveCase& c, std::ostream* os) {
  *os << c.name;
}

class KeepAlive : public ::testing::TestWithParam<KeepAliveCase> {};

// The first round comes 1 s plus one period after the video of all channels
// was asked for; then one round per period. Bounds are generous.
TEST_P(KeepAlive, PeriodFollowsTheDeviceType) {
  const KeepAliveCase& c = GetParam();
  auto o = test::simOptions(c.channels);
  o.deviceType = c.deviceType;
  o.announceGetParameter = c.getParameter;
  DvrSim sim(o);
  const int port = sim.start();
  ASSERT_GT(port, 0);
  RecordingPanel panel;
  LiveSession session(panel, test::sessionOptions());
  session.start(test::connectTo(port));
  ASSERT_TRUE(panel.waitForConnected(10s));

  // Two rounds for the short period; the first alone tells the long one apart.
  const std::size_t rounds = c.period < 2s ? 2 : 1;
  const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(1s + c.period * rounds + 3s);
  ASSERT_TRUE(test::waitUntil([&] { return sim.keepAlives(c.channels - 1).size() >= rounds; }, limit));
  // Video start: the last ASK_LIVETRANSFER with video 1.
  std::int64_t videoStartUs = 0;
  for (const auto& r : sim.requests())
    if (r.vyxc && r.code == 0x16 && r.body.size() > 16 && r.body[16] == 1) videoStartUs = r.monoUs;
  ASSERT_GT(videoStartUs, 0);
  for (int ch = 0; ch < c.channels; ++ch) {
    const auto k = sim.keepAlives(ch);
    ASSERT_GE(k.size(), rounds) << ch;
    EXPECT_EQ(k[0].kind, c.kind);
    const auto first = std::chrono::microseconds(k[0].monoUs - videoStartUs);
    EXPECT_GT(first, 1s + c.period - 200ms) << ch;
    EXPECT_LT(first, 1s + c.period + 1s) << ch;
    if (rounds < 2) continue;
    const auto gap = std::chrono::microseconds(k[1].monoUs - k[0].monoUs);
    EXPECT_GT(gap, c.period - 150ms) << ch;
    EXPECT_LT(gap, c.period + 500ms) << ch;
  }
  // The DVR can log a keep-alive before the sender has counted it.
  EXPECT_TRUE(test::waitUntil([&] { return session.counters().keepAlivesSent[0] >= rounds; }, 5s));
  session.stopAndWait();
}

INSTANTIATE_TEST_SUITE_P(
    LiveSession, KeepAlive,
    ::testing::Values(KeepAliveCase{"DeviceType199", 199, true, 950ms, dvrsim::KeepAliveKind::Vyxc},
                      KeepAliveCase{"DeviceType200", 200, true, 4750ms, dvrsim::KeepAliveKind::Vyxc},
                      KeepAliveCase{"EmptyRtcpWithoutGetParameter", 100, false, 950ms,
                                    dvrsim::KeepAliveKind::EmptyRtcp},
                      KeepAliveCase{"OneChannel", 199, true, 950ms, dvrsim::KeepAliveKind::Vyxc, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vyx
