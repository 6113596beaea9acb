// One channel's pane of the probe, headless: it draws nothing. setImage()
// runs on the session's render thread for every labelled picture, so it only
// reads the test pattern (from a sample of rows), counts, and keeps the stage
// stamps; the picture itself is kept only when a snapshot is wanted, and the
// per-picture log only when asked for.
//
// Threads: setImage() and setLogo() come from media threads (render thread),
// setNotice() from the session's threads;
// summary(), lastPicture() and pictureLog() from the probe's main thread,
// usually after the session has stopped. mutex_ guards every field below it.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "frame_sequence.h"
#include "media/channel_view.h"

namespace vyx::probe {

// One labelled picture, for the benchmark's latency join with the
// simulator's frame log.
struct PictureRecord {
  int frameIndex = -1;  // read from the code strip, -1 when unreadable
  std::uint64_t sequence = 0;
  FrameTimes times;
};

// What the view saw, copied out under its lock.
struct ViewSummary {
  std::uint64_t pictures = 0;  // setImage() calls
  std::uint64_t logos = 0;     // setLogo() calls
  int width = 0, height = 0;   // of the last picture
  std::int64_t firstLabelledUs = 0, lastLabelledUs = 0;
  // Test pattern: pictures whose code strip read well, of them those naming
  // another channel, and pictures without a readable strip.
  std::uint64_t patternRead = 0, otherChannel = 0, unreadable = 0;
  int channelRead = -1;    // channel of the last readable strip
  int colourChannel = -1;  // channel colour of a recent picture (-1: none near)
  int firstFrame = -1, lastFrame = -1;
  std::uint64_t framesMissing = 0, outOfOrder = 0;
  // Sum of labelled - received over all pictures, for the mean latency inside the client.
  std::int64_t pipelineUsSum = 0;
  // Playback: recorded positions (second * fps + frame of the DVR's wall
  // clock) read from the pictures; -1 = none.
  std::uint64_t recordedRead = 0;
  std::int64_t firstRecorded = -1, lastRecorded = -1;
  // The last notice the session put on the pane during the run (a session
  // takes its notices away when it ends, so None is never recorded).
  ChannelNotice notice = ChannelNotice::None;
};

class ProbeView final : public ChannelView {
 public:
  // The label size rule gives 14 pixels for any picture not wider than the
  // pane: this pane is as wide as the largest picture.
  static constexpr double kFrameWidth = 1920.0;

  ProbeView() = default;
  // channel: the channel this view shows (0..15); clipFrames as FrameSequence;
  // keepPicture: hold the last picture for a snapshot; logCapacity: records
  // reserved for the per-picture log (0 = no log).
  void configure(int channel, int clipFrames, bool keepPicture, std::size_t logCapacity);
  // Playback: read the recorded time of every picture of a recording at
  // `fps`, near the second *nearSecond (which the caller keeps current).
  void setRecording(int fps, const std::atomic<std::int64_t>* nearSecond);

  void setImage(PictureRef picture) override;
  void setLogo() override;
  double frameWidth() const override { return kFrameWidth; }
  void setNotice(ChannelNotice notice) override;

  ViewSummary summary() const;
  // The last picture (kept through setLogo), or null without keepPicture.
  PictureRef lastPicture() const;
  std::vector<PictureRecord> pictureLog() const;

 private:
  std::atomic<std::uint64_t> images_{0};  // setImage() calls, for the colour's sampling
  mutable std::mutex mutex_;
  int channel_ = 0;
  int recordingFps_ = 0;  // 0: live pictures
  const std::atomic<std::int64_t>* nearSecond_ = nullptr;
  bool keepPicture_ = false;
  bool logging_ = false;
  ViewSummary summary_;
  FrameSequence sequence_;
  PictureRef last_;
  std::vector<PictureRecord> log_;
};

}  // namespace vyx::probe
