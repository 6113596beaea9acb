// The live decoder threads: one per connected channel ("chNN-decode"). Each
// runs the decode step (DecodeStep: stream buffer -> H264Decoder ->
// RgbConverter -> the channel's output picture, m_lastFrameTime) frame after
// frame and wakes the render thread after every converted picture. A channel
// that showed pictures and then stays silent for more than 30 seconds is
// switched to its logo.
//
// Threads: startDecoderThreads()/stopDecoderThreads() are called by the
// session driver (and the owner's destructor). Each thread is a
// SessionThread: a stop cancels its token and wakes its stream buffer, so a
// thread waiting for a frame leaves at once. A thread also leaves when the
// session's stop token is stopped (the session failed); the driver still
// stops it. The threads run at options.nice, below the window and the
// session's network threads, and keep the channels' shares of the pictures
// shown (ChannelShares) for catching up fairly.
#pragma once
#include <array>
#include <chrono>
#include <memory>

#include "common/session_thread.h"
#include "common/stop_token.h"
#include "media/channel_view.h"
#include "media/decode_step.h"
#include "media/media_clock.h"
#include "media/media_stats.h"
#include "media/output_pictures.h"
#include "media/stream_buffers.h"

namespace vyx {

class DecoderThreads {
 public:
  // Silence after which a channel that showed pictures shows its logo.
  static constexpr std::int32_t kSilenceSeconds = 30;
  // The decoders' nice value: below the window's main thread, the receive
  // and keep-alive threads and the render thread (all at 0), so a machine
  // that cannot decode everything still answers clicks and keeps the DVR's
  // connections alive; decoders share what is left among themselves.
  static constexpr int kDecoderNice = 5;

  struct Options {
    // Seconds for m_lastFrameTime and the silence rule (never 0).
    SecondsClock clock = frameClockSeconds;
    // Longest wait for a frame before the turn looks at the clock and the
    // session's stop token again.
    std::chrono::milliseconds waitSlice{50};
    int nice = kDecoderNice;
    // The decode step's catching up and its test seams; the playback
    // decode-and-draw threads use the same. Its `shares` is replaced by the
    // threads' own.
    DecodeStep::Options decode;
  };

  // stop: the session's stop token (outlives this object).
  DecoderThreads(StreamBuffers& streams, OutputPictures& pictures, ViewPort& views, const StopToken& stop,
                 MediaStats& stats);
  DecoderThreads(StreamBuffers& streams, OutputPictures& pictures, ViewPort& views, const StopToken& stop,
                 MediaStats& stats, Options options);
  ~DecoderThreads();  // stops the threads

  // Stops any running threads, then starts one per channel 0..count-1
  // (count above 16 is treated as 16), each with its frame buffer made here.
  // False when a thread could not be made, std::bad_alloc when a buffer
  // could not: either way the threads started are stopped again.
  bool startDecoderThreads(int count);
  // Asks every running thread to leave, then joins them in channel order.
  // Logs "stop Decodes begin" and "stop Decodes end".
  void stopDecoderThreads();
  // Returns once the channel's thread has finished (at once with none).
  void waitForDecoderThreadToFinish(int ch);

  // A thread was started for the channel and not stopped yet.
  bool running(int ch) const;
  const Options& options() const { return options_; }

 private:
  void decoderTProc(int ch);

  StreamBuffers& streams_;
  OutputPictures& pictures_;
  ViewPort& views_;
  const StopToken& stop_;
  MediaStats& stats_;
  Options options_;
  ChannelShares shares_;  // the channels' shares of the pictures shown
  std::array<std::unique_ptr<SessionThread>, kMaxChannels> decoderThreads;
  // Each running thread's frame buffer: the largest stored frame plus the
  // decoder's padding. Made by startDecoderThreads(), used by the thread.
  std::array<std::unique_ptr<std::uint8_t[]>, kMaxChannels> inputs_;
};

}  // namespace vyx
