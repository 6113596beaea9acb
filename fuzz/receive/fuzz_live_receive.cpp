// The live session's receive path fed by the input (receive_harness.h): the
// handshake of a further channel (OPTIONS to the last PLAY reply, the login,
// the start of the video and the keep-alive loop), control replies and
// "VYXV" events, sender reports setting the DVR clock, and video into the
// depacketizer. Checks besides the harness's: the video starts only once
// every channel has ended its handshake or been given up.
#include <cstddef>
#include <cstdint>

#include "common/log.h"
#include "receive_harness.h"
#include "session/keepalive_loop.h"
#include "session/live_dispatch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vyx;
  static DvrSession* session = [] {
    log::setSink([](log::Component, std::string_view) {});
    return new DvrSession;
  }();
  static MediaPipeline& media = fuzz::nullMediaPipeline(session->state().mediaStop());
  static KeepAliveLoop* keepAlive = new KeepAliveLoop(*session);
  static fuzz::ReceiveHarness* harness = new fuzz::ReceiveHarness(*session, media, kStreamLive);

  SessionState& state = session->state();
  LiveDispatch dispatch(*session, *keepAlive);
  int channels = 0;
  harness->run(
      data, size, dispatch, [&](const fuzz::ReceiveHarness::Setup& s) { channels = s.channels; }, {},
      [&] { fuzz::check(!state.videoStarted() || state.allChannelsSettled(channels)); });
  keepAlive->stopTcpSendThread();
  return 0;
}
