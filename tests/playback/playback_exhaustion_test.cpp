// A playback session whose threads or buffers cannot all be made: it must end
// with "Connection Failed" and the play state stopped, not end the program.
// Each case runs out at a different step: at once (no driver thread), or
// after the driver has begun.
#include <gtest/gtest.h>

#include "capped_start.h"
#include "live_support.h"
#include "playback/play_state.h"
#include "playback_support.h"
#include "recording_playback_panel.h"

namespace vyx {
namespace {

using namespace std::chrono_literals;

class PlaybackExhaustion : public ::testing::TestWithParam<int> {};

TEST_P(PlaybackExhaustion, StartEndsWithConnectionFailed) {
#ifdef VYX_TEST_SANITIZED
  GTEST_SKIP() << "an address-space cap cannot hold a sanitizer's reservations";
#endif
  const std::size_t headroom = static_cast<std::size_t>(GetParam()) << 20;
  const int exit = test::runCappedStart(headroom, test::simOptions(16), [](int port, const auto& cap) {
    // Left to the child's exit: nothing is torn down in a process out of room.
    auto& panel = *new test::RecordingPlaybackPanel;
    // One decode-and-draw thread per channel, whatever the machine.
    auto& session = *new PlaybackSession(panel, test::playbackOptions(16));
    cap();
    session.start(test::connectTo(port));
    if (!panel.waitForState(ConnState::Idle, 20s)) return test::kNeverEnded;
    if (panel.waitForState(ConnState::Connected, 0ms)) return test::kConnected;
    const std::vector<int> plays = panel.playStates();
    if (plays.empty() || plays.back() != play::kStopped) return test::kOtherText;
    return session.endText() == "Connection Failed" ? test::kEndedConnectionFailed : test::kOtherText;
  });
  EXPECT_EQ(exit, test::kEndedConnectionFailed);
}

// Headroom in MiB: none (no driver thread), one thread stack or two, and
// enough for the driver and the channel-0 exchange but not for 16
// decode-and-draw threads.
INSTANTIATE_TEST_SUITE_P(PlaybackSession, PlaybackExhaustion, ::testing::Values(0, 12, 20, 64),
                         [](const auto& info) { return std::to_string(info.param) + "MiB"; });

}  // namespace
}  // namespace vyx
