// The state of one connection that its receive thread changes (from the
// requests it handles) and its media thread reads. Every field is atomic:
// the two threads share nothing else but the SocketWriter.
#pragma once
#include <atomic>
#include <cstdint>

namespace vyx::dvrsim {

struct StreamState {
  std::atomic<int> channel{-1};               // learnt from DESCRIBE
  std::atomic<bool> loggedIn{false};          // REPLY_LOGIN accepted
  std::atomic<bool> playing{false};           // PLAY received (TEARDOWN/PAUSE clear it)
  std::atomic<bool> videoOn{false};           // ASK_LIVETRANSFER video field (starts on in --open mode)
  std::atomic<bool> audioSetUp{false};        // SETUP of the audio stream
  std::atomic<bool> playback{false};          // DESCRIBE or PLAY on the "Playback" path: recordings, not live
  std::atomic<std::int64_t> lastCseq{0};             // CSeq of the last request, for unsolicited replies
  std::atomic<std::int32_t> session{0};       // session value of the connection's envelopes
  std::atomic<std::int64_t> silentFromUs{0};  // stop-after-login window (monotonic µs)
  std::atomic<std::int64_t> silentUntilUs{0};
  std::atomic<bool> streaming{false};  // written by the media thread: video is going out

  bool silentAt(std::int64_t monoUs) const {
    return monoUs >= silentFromUs.load() && monoUs < silentUntilUs.load();
  }
};

}  // namespace vyx::dvrsim
