// The live recordings of one live session: a ChannelRecorder (fragmented
// MP4) per recording channel on that session's frame taps, named
// "<DVR address>_CH<n>_<YYYYMMDD-HHMMSS>.mp4" by the DVR's time when it
// started. The live window and `vyx-probe --record` start and stop them here.
//
// A file's first frame is the first key frame after the channel's next
// sender report (the DVR sends one a second), so every frame is timed by the
// DVR's clock. start() puts the recorder on the channel's tap; stop() takes it off the
// tap first, then finishes the file (so it is whole and playable). A
// recorder stopped by a write error (disk full) keeps its "-partial" file;
// failed() says so until stop(). The destructor stops every recording.
//
// Threads: one owner thread (the window's main thread, the probe's); the
// taps and the recorders take the frames on the session's receive thread.
// stop() waits for the channel's writer to write what was queued (at most
// the queue's 2 MiB).
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/frame_taps.h"
#include "record/channel_recorder.h"

namespace vyx {

class LiveRecordings {
 public:
  // `taps` must outlive this object, or be replaced by rebind() first.
  explicit LiveRecordings(FrameTaps* taps = nullptr);
  ~LiveRecordings();
  LiveRecordings(const LiveRecordings&) = delete;
  LiveRecordings& operator=(const LiveRecordings&) = delete;

  // Stops every recording, then records the channels of `taps` from now on
  // (nothing changes when they are the taps already bound).
  std::vector<RecordingResult> rebind(FrameTaps* taps);

  // dvrSeconds: the DVR's time now (seconds since 1970, UTC as written),
  // for the file's name. False, with the reason, when the file cannot be
  // created or there is no session to record from.
  bool start(int channel, const std::string& folder, const std::string& dvrAddress, std::int64_t dvrSeconds,
             std::string* error);
  // The channel's file finished; an empty result when it was not recording.
  RecordingResult stop(int channel);
  std::vector<RecordingResult> stopAll();

  bool recording(int channel) const;
  bool failed(int channel) const;  // stopped by a write error
  std::vector<int> channels() const;
  std::int64_t latestUs(int channel) const;
  std::uint64_t framesWritten(int channel) const;

 private:
  FrameTaps* taps_;
  std::array<std::unique_ptr<ChannelRecorder>, kMaxChannels> recorders_;
};

}  // namespace vyx
