// The playback decode-and-draw path (searchRenderProc): each channel's frames
// go through the live decoders' decode step (DecodeStep: stream buffer ->
// H264Decoder -> RgbConverter -> the channel's 32-bit output picture) and are
// drawn at once with the render step, on the same thread. One frame of a
// channel per visit, the channels visited in turn. While playback is stopped (0) or
// paused (16) pictures are still decoded and converted (m_lastFrameTime is
// renewed) but not drawn: the views keep their last picture. While playing, a
// channel that had pictures and stays silent for more than 30 seconds shows
// its logo (its size is kept).
//
// Pacing is event-driven: a thread that found no frame on any of its
// channels in a round waits for the next store into any stream buffer (or
// 50 ms) instead of sleeping per visit. The work may be split over several
// threads ("search-render0", "search-render1", ...), thread w serving the
// channels ch with ch % threads == w, so sixteen channels at full rate fit
// on several cores; what each channel shows, and when, is the same.
//
// Frames longer than the 524,288-byte input buffer are dropped by the stream
// buffer read, never copied past it.
//
// Threads: start/stop/cancel on the session driver; the bodies on their own
// SessionThreads, at the live decoders' nice value. Each thread owns its
// decode steps, its input buffer and its conversion contexts; the output
// pictures and the render step have their own locks. A thread leaves when
// it is stopped or the session's stop token is stopped.
#pragma once
#include <chrono>
#include <memory>
#include <vector>

#include "common/session_thread.h"
#include "media/media_clock.h"
#include "media/media_pipeline.h"
#include "playback/playback_state.h"

namespace vyx {

class SearchRenderThreads {
 public:
  static constexpr std::size_t kInputBufferSize = 524288;
  static constexpr std::int32_t kSilenceSeconds = 30;
  static constexpr std::chrono::milliseconds kWaitSlice{50};

  // threads: how many decode-and-draw threads a session runs (at most its
  // channel count); 0: none, nothing is decoded or drawn.
  SearchRenderThreads(MediaPipeline& media, ViewPort& views, const PlaybackState& play, int threads,
                      SecondsClock clock = frameClockSeconds);
  ~SearchRenderThreads();
  SearchRenderThreads(const SearchRenderThreads&) = delete;
  SearchRenderThreads& operator=(const SearchRenderThreads&) = delete;

  // Stops any running threads, then starts them for channels 0..n-1 (n of
  // 0 serves channel 0), each with its input buffer made here. False when a
  // thread could not be made, std::bad_alloc when a buffer could not: either
  // way those started are stopped again.
  bool startSearchRenderThread(int channelCount);
  void cancelSearchRenderThread();  // only asks
  // Stops every thread; all sixteen views then show their logo.
  void stopSearchRenderThread();
  int threadCount(int channelCount) const;
  // Decoders made since construction (any thread).
  std::uint64_t decodersMade() const { return decodersMade_.load(std::memory_order_relaxed); }

 private:
  void searchRenderProc(int first, int step, int channelCount);

  MediaPipeline& media_;
  ViewPort& views_;
  const PlaybackState& play_;
  const int threads_;
  SecondsClock clock_;
  std::vector<std::unique_ptr<SessionThread>> workers_;
  std::atomic<std::uint64_t> decodersMade_{0};
  // Each running thread's input buffer (kInputBufferSize plus the decoder's
  // padding), made by startSearchRenderThread().
  std::vector<std::unique_ptr<std::uint8_t[]>> inputs_;
};

}  // namespace vyx
