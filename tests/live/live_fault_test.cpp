// The live session against each fault the simulator can play, one case per
// row: what the session must end with, or that the pictures keep coming.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "live_support.h"

namespace vyx {
namespace {

using namespace std::chrono_literals;
using dvrsim::DvrSim;
using dvrsim::FaultKind;
using dvrsim::FaultSpec;
using test::RecordingPanel;

enum class Expect {
  Pictures,          // every channel keeps showing its own pictures
  Disconnected,      // the session ends by itself with "Disconnected"
  ConnectionFailed,  // the connect ends with "Connection Failed"
  NoLogin,           // the driver waits for the login exchange until stopped
  HandshakeFails,    // connected, then a channel's handshake fails: the session ends with `text`
  ChannelGivenUp,    // the fault's channel misses its reply wait: its pane says "Connection
                     // Failed", nothing more goes to it, the others play; the session stays up
};

struct FaultCase {
  const char* name;
  FaultSpec fault;
  Expect expect;
  bool networkDrop = false;  // the fault's channel counts a dropped frame on the network side
  const char* text = "";     // HandshakeFails: the end text
  int channels = 4;
  // The session's reply wait; the test support's when not given.
  std::optional<std::chrono::milliseconds> replyWait = std::nullopt;
};
// Test names and messages show the case by its name.
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

FaultSpec fault(FaultKind kind, int channel, int forMs = 1500, int afterMs = 0, std::string method = "") {
  FaultSpec f;
  f.kind = kind;
  f.channel = channel;
  f.forMs = forMs;
  f.afterMs = afterMs;
  f.method = std::move(method);
  return f;
}

class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, SessionCopes) {
  const FaultCase& c = GetParam();
  const int kChannels = c.channels;
  auto o = test::simOptions(kChannels);
  o.faults = {c.fault};
  DvrSim sim(o);
  const int port = sim.start();
  ASSERT_GT(port, 0) << sim.error();
  RecordingPanel panel;
  LiveSessionOptions options = test::sessionOptions();
  if (c.replyWait) options.replyWait = *c.replyWait;
  LiveSession session(panel, options);
  session.start(test::connectTo(port));

  switch (c.expect) {
    case Expect::Pictures:
      ASSERT_TRUE(panel.waitForConnected(15s));
      ASSERT_TRUE(test::waitForPictures(panel, kChannels, 3, 20s));
      if (c.networkDrop) {
        // The fault may come after the first pictures: what follows must come after it.
        const auto& faultStats = session.mediaStats().ch[static_cast<std::size_t>(c.fault.channel)];
        ASSERT_TRUE(test::waitUntil([&] { return faultStats.network_drops.load() > 0; }, 10s));
      }
      // Still running well after the fault's window.
      std::this_thread::sleep_for(500ms);
      {
        std::vector<int> before(static_cast<std::size_t>(kChannels));
        for (int ch = 0; ch < kChannels; ++ch)
          before[static_cast<std::size_t>(ch)] = panel.view(ch).ownPictures();
        ASSERT_TRUE(test::waitUntil(
            [&] {
              for (int ch = 0; ch < kChannels; ++ch)
                if (panel.view(ch).ownPictures() < before[static_cast<std::size_t>(ch)] + 3) return false;
              return true;
            },
            10s));
      }
      for (int ch = 0; ch < kChannels; ++ch) {
        EXPECT_EQ(panel.view(ch).otherPictures(), 0) << ch;
        const std::uint64_t drops =
            session.mediaStats().ch[static_cast<std::size_t>(ch)].network_drops.load();
        if (c.networkDrop && ch == c.fault.channel) {
          EXPECT_GT(drops, 0u) << ch;
        } else if (c.networkDrop) {
          EXPECT_EQ(drops, 0u) << ch;
        }
        if (c.networkDrop) {
          EXPECT_EQ(session.mediaStats().ch[static_cast<std::size_t>(ch)].decoder_errors.load(), 0u) << ch;
        }
      }
      EXPECT_EQ(panel.idleReports(), 0);
      session.stopAndWait();
      EXPECT_EQ(session.endText(), "Disconnected");
      break;
    case Expect::Disconnected:
      ASSERT_TRUE(panel.waitForIdle(15s));
      ASSERT_TRUE(test::waitUntil([&] { return session.idle(); }, 20s));
      EXPECT_EQ(session.endText(), "Disconnected");
      EXPECT_TRUE(panel.connected());
      for (int ch = 0; ch < 16; ++ch) EXPECT_FALSE(session.channelConnected(ch));
      EXPECT_TRUE(test::waitUntil([&] { return sim.openConnections() == 0; }, 3s));
      EXPECT_TRUE(test::noSessionThreadLeft());
      break;
    case Expect::ConnectionFailed:
      ASSERT_TRUE(panel.waitForIdle(5s));
      EXPECT_EQ(session.endText(), "Connection Failed");
      EXPECT_EQ(session.end().reason, EndReason::ConnectFailed);
      EXPECT_FALSE(panel.connected());
      break;
    case Expect::NoLogin:
      std::this_thread::sleep_for(1s);
      EXPECT_FALSE(panel.connected());
      EXPECT_EQ(panel.idleReports(), 0);
      session.stop();
      ASSERT_TRUE(panel.waitForIdle(1s));
      EXPECT_EQ(session.endText(), "Disconnected");
      break;
    case Expect::HandshakeFails: {
      ASSERT_TRUE(panel.waitForIdle(10s));
      const auto endedUs = std::chrono::duration_cast<std::chrono::microseconds>(
          std::chrono::steady_clock::now().time_since_epoch());
      EXPECT_TRUE(panel.connected());
      EXPECT_EQ(session.endText(), c.text);
      // The failing reply answered the last request on the fault's channel.
      std::int64_t lastUs = 0;
      for (const auto& r : sim.requests())
        if (r.channel == c.fault.channel) lastUs = std::max(lastUs, r.monoUs);
      ASSERT_GT(lastUs, 0);
      EXPECT_LT(endedUs - std::chrono::microseconds(lastUs), 1s) << "the session ends at once";
      EXPECT_TRUE(test::waitUntil([&] { return sim.openConnections() == 0; }, 3s));
      EXPECT_TRUE(test::noSessionThreadLeft());
      break;
    }
    case Expect::ChannelGivenUp: {
      const int silent = c.fault.channel;
      ASSERT_TRUE(panel.waitForConnected(10s));
      // The others play once the silent channel's reply wait has run out.
      std::vector<int> others;
      for (int ch = 0; ch < kChannels; ++ch)
        if (ch != silent) others.push_back(ch);
      ASSERT_TRUE(test::waitUntil(
          [&] {
            return std::all_of(others.begin(), others.end(),
                               [&](int ch) { return panel.view(ch).ownPictures() >= 3; });
          },
          options.replyWait + 10s));
      EXPECT_EQ(panel.view(silent).notice(), ChannelNotice::ConnectionFailed);
      EXPECT_FALSE(session.channelConnected(silent));
      for (int ch : others) EXPECT_EQ(panel.view(ch).notice(), ChannelNotice::None) << ch;
      // Keep-alives go to the others, and nothing more to the given-up channel.
      const auto requestsOnSilent = [&] {
        const auto all = sim.requests();
        return std::count_if(all.begin(), all.end(), [&](const auto& r) { return r.channel == silent; });
      };
      ASSERT_TRUE(test::waitUntil([&] { return session.counters().keepAlivesSent[0] >= 1; }, 10s));
      const auto before = requestsOnSilent();
      ASSERT_TRUE(test::waitUntil([&] { return session.counters().keepAlivesSent[0] >= 3; }, 10s));
      EXPECT_EQ(requestsOnSilent(), before);
      EXPECT_EQ(session.counters().keepAlivesSent[static_cast<std::size_t>(silent)], 0u);
      EXPECT_EQ(panel.view(silent).images(), 0);
      EXPECT_EQ(panel.idleReports(), 0) << "the session stays up until the user ends it";
      session.stop();
      ASSERT_TRUE(panel.waitForIdle(2s));
      EXPECT_EQ(session.endText(), "Disconnected");
      EXPECT_EQ(session.end().reason, EndReason::Stopped);
      EXPECT_EQ(panel.view(silent).notice(), ChannelNotice::None) << "the notice ends with the session";
      EXPECT_EQ(panel.view(silent).lastNotice(), ChannelNotice::ConnectionFailed);
      break;
    }
  }
  ASSERT_TRUE(test::waitUntil([&] { return session.idle(); }, 20s));
  EXPECT_EQ(panel.idleReports(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    LiveSession, Faults,
    ::testing::Values(
        FaultCase{"ResetMidFrame", fault(FaultKind::ResetMidFrame, 2, 0, 300), Expect::Disconnected},
        FaultCase{"StopAfterLoginOnChannel0", fault(FaultKind::StopAfterLogin, 0, 60000), Expect::NoLogin},
        FaultCase{"StopAfterLoginOnChannel2", fault(FaultKind::StopAfterLogin, 2, 60000),
                  Expect::ChannelGivenUp, false, "", 4, 2s},
        // A further channel that answers nothing from its DESCRIBE (or its
        // PLAY) on is given up after the reply wait; the others play.
        FaultCase{"NoDescribeReplyOnChannel2", fault(FaultKind::NoReply, 2, 0, 0, "DESCRIBE"),
                  Expect::ChannelGivenUp, false, "", 4, 2s},
        FaultCase{"NoPlayReplyOnChannel3", fault(FaultKind::NoReply, 3, 0, 0, "PLAY"), Expect::ChannelGivenUp,
                  false, "", 4, 2s},
        FaultCase{"NoPlayReplyOnChannel3WithTheDefaultWait", fault(FaultKind::NoReply, 3, 0, 0, "PLAY"),
                  Expect::ChannelGivenUp, false, "", 4, std::chrono::milliseconds(settings::kReplyWaitMs)},
        // A PLAY reply that comes late, within the wait: every channel plays.
        FaultCase{"LatePlayReplyOnChannel3", fault(FaultKind::LateReply, 3, 1500, 0, "PLAY"), Expect::Pictures},
        FaultCase{"Garbage", fault(FaultKind::Garbage, -1, 1500), Expect::Pictures},
        FaultCase{"SplitReplies", fault(FaultKind::SplitReplies, -1, 1500), Expect::Pictures},
        FaultCase{"DescribeNoBodyOnChannel0", fault(FaultKind::DescribeNoBody, 0), Expect::ConnectionFailed},
        FaultCase{"DescribeNoBodyOnChannel2", fault(FaultKind::DescribeNoBody, 2), Expect::HandshakeFails,
                  false, "Connection Failed"},
        FaultCase{"HugeContentLengthOnChannel0", fault(FaultKind::HugeContentLength, 0),
                  Expect::ConnectionFailed},
        FaultCase{"HugeContentLengthOnChannel2", fault(FaultKind::HugeContentLength, 2),
                  Expect::HandshakeFails, false, "Connection Failed"},
        // An unreadable control reply on a further channel, during its login
        // or later on a keep-alive: the session ends, as on channel 0.
        FaultCase{"HugeLoginReplyOnChannel3", fault(FaultKind::HugeContentLength, 3, 0, 0, "GET_PARAMETER"),
                  Expect::HandshakeFails, false, "Connection Failed"},
        FaultCase{"HugeKeepAliveReplyOnChannel3",
                  fault(FaultKind::HugeContentLength, 3, 0, 2500, "GET_PARAMETER"), Expect::HandshakeFails,
                  false, "Connection Failed"},
        FaultCase{"RefusedLoginOnChannel3Of8", fault(FaultKind::RefuseLogin, 3), Expect::HandshakeFails,
                  false, "Invalid Password", 8},
        FaultCase{"SeqGap", fault(FaultKind::SeqGap, 1, 0, 300), Expect::Pictures, true},
        // The broken frame is dropped on the network side, never decoded.
        FaultCase{"FuaNoEnd", fault(FaultKind::FuaNoEnd, 1), Expect::Pictures, true},
        FaultCase{"SlowReader", fault(FaultKind::SlowReader, 1, 1500), Expect::Pictures}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vyx
