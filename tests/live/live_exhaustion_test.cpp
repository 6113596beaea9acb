// A live session whose threads or buffers cannot all be made: it must end
// with "Connection Failed", not end the program. Each case runs out at a
// different step: at once (no driver thread), or after the driver has begun.
#include <gtest/gtest.h>

#include "capped_start.h"
#include "live_support.h"

namespace vyx {
namespace {

using namespace std::chrono_literals;

class Exhaustion : public ::testing::TestWithParam<int> {};

TEST_P(Exhaustion, StartEndsWithConnectionFailed) {
#ifdef VYX_TEST_SANITIZED
  GTEST_SKIP() << "an address-space cap cannot hold a sanitizer's reservations";
#endif
  const std::size_t headroom = static_cast<std::size_t>(GetParam()) << 20;
  const int exit = test::runCappedStart(headroom, test::simOptions(16), [](int port, const auto& cap) {
    // Left to the child's exit: nothing is torn down in a process out of room.
    auto& panel = *new test::RecordingPanel;
    auto& session = *new LiveSession(panel, test::sessionOptions());
    cap();
    session.start(test::connectTo(port));
    if (!panel.waitForIdle(20s)) return test::kNeverEnded;
    if (panel.connected()) return test::kConnected;
    return session.endText() == "Connection Failed" ? test::kEndedConnectionFailed : test::kOtherText;
  });
  EXPECT_EQ(exit, test::kEndedConnectionFailed);
}

// Headroom in MiB: none (no driver thread), one thread stack or two, and
// enough for the driver and the channel-0 exchange but not for 16 decoders.
INSTANTIATE_TEST_SUITE_P(LiveSession, Exhaustion, ::testing::Values(0, 12, 20, 64),
                         [](const auto& info) { return std::to_string(info.param) + "MiB"; });

}  // namespace
}  // namespace vyx
