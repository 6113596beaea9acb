// Records one channel into an MP4 file: a FrameSink for the channel's tap
// (media/frame_taps.h) that times each frame with the channel's DVR clock,
// queues it, and writes it on its own thread "chNN-record" (NN = channel
// number from 1). No decoding anywhere on this path.
//
// On the receive thread (onFrame, onSenderReport): the DVR time of the frame
// (DvrFrameClock; before any sender report, the local wall clock anchors
// it), kept strictly after the previous frame's (a DVR clock that was set
// back continues the file from its last frame by the RTP distance instead of
// dropping frames), then a copy into the bounded FrameQueue; frames before
// the first key frame are not queued. Nothing there waits on the disk. The
// writer thread takes the queued frames every batch period (Options; sooner
// when a quarter of the queue is in use, at once at stop), so steady
// recording costs no wake-up per frame.
//
// Memory per channel: the queue (2 MiB by default), one frame held back by
// the writer (at most 768 KiB), the muxer's current fragment (about one
// second of video) or, for a plain file, its index (about 50 bytes a
// frame): within 4 MiB for five minutes of a 2 Mbit/s channel.
//
// Lifecycle: start() creates the file and the thread; set the recorder as
// the channel's sink; take it off the tap (setSink(ch, nullptr)) before
// stop(). stop() writes everything queued and finishes the file; with
// partial, the file is renamed "<name>-partial.mp4". A write error (disk
// full, size limit) finishes the file at once with what it has, renames it
// "-partial", and the recorder ignores later frames; failed() turns true
// and the result says why. stop() is called by the destructor too.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "media/frame_sink.h"
#include "media/wake_event.h"
#include "record/dvr_frame_clock.h"
#include "record/frame_grid.h"
#include "record/frame_queue.h"
#include "record/mp4_writer.h"

namespace vyx {

struct RecordingResult {
  int channel = 0;
  std::string path;          // the file as it is now named; empty when no file was kept
  bool ok = false;           // finished with no error
  std::string error;         // why not, in words
  std::int64_t firstUs = 0;  // DVR time of the first and the last frame in the file
  std::int64_t lastUs = 0;
  std::uint64_t frames = 0;  // frames in the file
  std::uint64_t bytes = 0;   // their access units' bytes
  int width = 0, height = 0;
  std::uint64_t queueDrops = 0;    // dropped by the queue's policy
  std::uint64_t refused = 0;       // refused: malformed, out of time order, a key frame without SPS/PPS
  std::uint64_t clockJumps = 0;    // sender reports that moved the DVR time
};

class ChannelRecorder final : public FrameSink {
 public:
  struct Options {
    int channel = 0;
    std::string path;  // taken as is; see RecordingFiles for names
    Mp4Writer::Options writer;
    std::size_t queueBytes = 2 * 1024 * 1024;
    // How often the writer takes what was queued. Live: 100 ms, so a
    // fragment reaches the disk soon after its second ends.
    std::chrono::milliseconds batchPeriod{100};
    // Export: only frames whose DVR time lies in [fromUs, toUs) are kept (0:
    // no bound), and only once a sender report has timed the channel, so no
    // frame is placed by the local clock. The first frame at or past toUs
    // sets reachedEnd().
    std::int64_t fromUs = 0;
    std::int64_t toUs = 0;
    bool needsReport = false;
    // Playback at ×1: RTP time is when the DVR sent the frame, and each
    // report carries the recorded time of the frame that follows it; the
    // DVR sends every recorded frame in order. Every report re-anchors the
    // clock (DvrFrameClock::Anchoring::EveryReport) and a frame's time is
    // the report's plus the frames since it times the frame period
    // (FrameGrid, from the RTP steps), so neither the DVR's sending jitter
    // nor a stall moves a frame across From or To. A gap in the recording
    // shows at the next report (the DVR reports a skip of 10 s or more at
    // once), as it would by RTP time. Without it (live), RTP time is the
    // frames' own clock: a report only re-anchors on a jump, so a late
    // report moves no frame.
    bool countFromReport = false;
  };

  explicit ChannelRecorder(Options options);
  ~ChannelRecorder() override;
  ChannelRecorder(const ChannelRecorder&) = delete;
  ChannelRecorder& operator=(const ChannelRecorder&) = delete;

  bool start(std::string* error);
  RecordingResult stop(bool partial = false);

  void onFrame(const TappedFrame& frame) override;
  void onSenderReport(const SenderReport& report) override;

  bool failed() const { return failed_.load(std::memory_order_acquire); }
  std::uint64_t framesWritten() const { return written_.load(std::memory_order_relaxed); }
  // The latest DVR time handed to the queue (0 before the first frame), for
  // progress shown while recording.
  std::int64_t latestUs() const { return latestUs_.load(std::memory_order_relaxed); }
  // A frame at or past Options::toUs has come: the range is complete.
  bool reachedEnd() const { return reachedEnd_.load(std::memory_order_acquire); }
  const std::string& path() const { return path_; }

 private:
  void writerLoop();
  void drain();

  const Options options_;
  std::string path_;  // the created file's name; set by start()
  Mp4Writer writer_;
  FrameQueue queue_;
  WakeEvent queued_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> failed_{false};
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::int64_t> latestUs_{0};
  std::atomic<bool> reachedEnd_{false};
  std::atomic<std::uint64_t> refused_{0};
  std::atomic<std::uint64_t> jumps_{0};
  // Receive thread only (under the tap's slot lock).
  DvrFrameClock clock_;
  FrameGrid grid_;
  std::uint32_t prevRtp_ = 0;  // of the frame offered before, timed or not
  std::int64_t framesSinceReport_ = 0;
  bool havePrev_ = false;
  bool keySeen_ = false;
  std::int64_t lastUs_ = 0;
  std::uint32_t lastRtp_ = 0;
  std::string startError_;  // why start() failed
  std::mutex stopMutex_;     // one stop() at a time
  bool stopped_ = false;
  RecordingResult result_;
};

}  // namespace vyx
