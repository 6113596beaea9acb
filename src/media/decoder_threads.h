// The live decoder threads: one per connected channel. Each takes frames out
// of its channel's stream buffer, decodes them (H264Decoder), converts the
// picture straight into the channel's output picture, 32-bit as the views
// draw it (RgbConverter), and
// records when (m_lastFrameTime). A channel that showed pictures and then
// stays silent for more than 30 seconds is switched to its logo.
//
// Threads: startDecoderThreads()/stopDecoderThreads() are called by the
// session driver (one controlling thread at a time; threadsMutex_ makes a
// stray concurrent call wait). decoderTProc(ch) runs on thread "chNN-decode".
// bDecThxStop[ch] is an atomic written by the stopper and read by the thread
// every turn; the thread waits for frames on the stream buffer's condition
// variable, so a stop wakes it at once.
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "media/channel_view.h"
#include "media/media_clock.h"
#include "media/media_stats.h"
#include "media/output_pictures.h"
#include "media/stream_buffers.h"

namespace vyx {

class DecoderThreads {
 public:
  // Silence after which a channel that showed pictures shows its logo.
  static constexpr std::int32_t kSilenceSeconds = 30;

  struct Options {
    // Seconds for m_lastFrameTime and the silence rule (never 0).
    SecondsClock clock = frameClockSeconds;
    // Longest wait for a frame before the turn looks at the clock and the
    // session error flag again.
    std::chrono::milliseconds waitSlice{50};
  };

  DecoderThreads(StreamBuffers& streams, OutputPictures& pictures, ViewPort& views,
                 const std::atomic<int>& lastErrno, MediaStats& stats);
  DecoderThreads(StreamBuffers& streams, OutputPictures& pictures, ViewPort& views,
                 const std::atomic<int>& lastErrno, MediaStats& stats, Options options);
  ~DecoderThreads();  // stops the threads

  // Stops any running threads, then starts one per channel 0..count-1
  // (count above 16 is treated as 16).
  void startDecoderThreads(int count);
  // Asks every running thread to leave and joins them in channel order. Logs
  // "stop Decodes begin" and "stop Decodes end".
  void stopDecoderThreads();
  // Joining is done by stopDecoderThreads().
  void waitForDecoderThreadToFinish(int) {}

  // A thread was started for the channel and not joined yet.
  bool running(int ch) const;

 private:
  void decoderTProc(int ch);

  StreamBuffers& streams_;
  OutputPictures& pictures_;
  ViewPort& views_;
  const std::atomic<int>& m_last_errno;
  MediaStats& stats_;
  Options options_;
  mutable std::mutex threadsMutex_;  // guards decoderThreads
  std::array<std::thread, kMaxChannels> decoderThreads;
  std::array<std::atomic<bool>, kMaxChannels> bDecThxStop{};
};

}  // namespace vyx
