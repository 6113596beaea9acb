// The playback session's receive path fed by the input (receive_harness.h):
// the handshake of a further channel (login, PLAY, the first pause once all
// play), the calendar's replies to the panel, and sender reports giving the
// playback time (one hour later inside the day's daylight-saving window).
// Setup bits 6-7 give the play state at the start; a record with op & 3 == 3
// changes it (op >> 2 picks the code). Checks besides the harness's: the
// playback times move only while playing; the first pause comes once.
#include <array>
#include <cstddef>
#include <cstdint>

#include "common/log.h"
#include "playback/play_state.h"
#include "playback/playback_reply_handler.h"
#include "playback/playback_state.h"
#include "receive_harness.h"

namespace {

using namespace vyx;

constexpr int kCodes[] = {play::kStopped,     play::kPlay,         play::kRew1,   play::kFf1,
                          play::kStepForward, play::kStepBackward, play::kRew2,   play::kRew4,
                          play::kRew8,        play::kFf2,          play::kFf4,    play::kFf8,
                          play::kRew16,       play::kFf16,         play::kPaused, play::kRew32};

struct NullPanel final : PlaybackPanelPort {
  std::array<fuzz::NullView, kChannels> views;
  ChannelView* getView(int ch) override { return &views[static_cast<std::size_t>(ch)]; }
  int getSelectChannel() const override { return 0; }
  void showStatus(const std::string&) override {}
  void showConnState(ConnState) override {}
  void alterEntrySetupButton() override {}
  void onLogDate(std::uint32_t) override {}
  void onTimeLine(std::int64_t, std::int64_t) override {}
  void onPlayState(int) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static DvrSession* session = [] {
    log::setSink([](log::Component, std::string_view) {});
    return new DvrSession;
  }();
  static MediaPipeline& media = fuzz::nullMediaPipeline(session->state().mediaStop());
  static fuzz::ReceiveHarness* harness = new fuzz::ReceiveHarness(*session, media, kStreamPlayback);
  static NullPanel* panel = new NullPanel;

  PlaybackState play;
  int allPlaying = 0;
  PlaybackReplyHandler handler(*session, *panel, play, [&] { ++allPlaying; });
  std::array<std::int32_t, kChannels> times{};
  harness->run(
      data, size, handler,
      [&](const fuzz::ReceiveHarness::Setup&) {
        constexpr int kStart[4] = {play::kStopped, play::kPlay, play::kPaused, play::kFf4};
        play.exchangeSpeed(kStart[data[0] >> 6]);
      },
      [&](std::uint8_t op) { play.exchangeSpeed(kCodes[(op >> 2) % std::size(kCodes)]); },
      [&] {
        fuzz::check(allPlaying <= 1);
        if (!play.playing()) fuzz::check(play.times() == times);
        times = play.times();
      });
  return 0;
}
