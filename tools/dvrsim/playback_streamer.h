// Where one playback connection is in the recordings of its channel, and
// which recorded frame it sends next. Pure logic, no I/O: the media thread
// applies the search commands of its session in order and asks once per
// frame tick what to send.
//
// Positions count recorded frames since 1970: second * fps + frame. Every
// frame of a recording is a key frame, so any position can start a stream.
// - Play, FF xN and REW xN (codes 1, 3, 11..15 and 2, 8..10, 14, 17) send
//   one frame per tick, N recorded frames apart, forwards or backwards: the
//   recorded time runs N times as fast as the wall clock.
// - A start time (begin_time) moves to frame 0 of that second first; with
//   code 0 (same-play) it plays x1 from there; code 0 without one stops.
// - Steps (4, 5) send exactly one frame, the one after (before) the frame
//   last sent, at once; then nothing more until the next command.
// - Pause (16) sends nothing; play, FF or REW without a start time go on
//   from the frame last sent.
// - A second without a recording is skipped to the next recorded one in the
//   direction of play; past the last recording playback stops.
// - A channel outside the command's channel mask sends nothing but keeps
//   moving with the others, so it is in step when it is shown again.
//
// Used by one connection's media thread only; not thread-safe.
#pragma once
#include <cstdint>
#include <optional>

#include "recording_store.h"
#include "search_command.h"

namespace vyx::dvrsim {

class PlaybackStreamer {
 public:
  // defaultStart: where play starts when no start time was ever given.
  PlaybackStreamer(const RecordingStore& store, int fps, std::int64_t defaultStart);

  struct Frame {
    std::int64_t position = 0;  // second * fps + frame
    bool report = false;        // a sender report with this time goes before it
  };

  // Applies a command for the channel; a step gives the frame to send now.
  std::optional<Frame> apply(const SearchCommand& c, int channel, std::int64_t nowUs);
  // The frame to send at this tick, if any.
  std::optional<Frame> tick(int channel, std::int64_t nowUs);

  bool playing() const { return rate_ != 0; }
  int rate() const { return rate_; }

  std::int64_t second(std::int64_t position) const;
  int frameInSecond(std::int64_t position) const;

 private:
  // The recorded frame nearest to p in the direction (p itself when recorded).
  std::optional<std::int64_t> recordedFrom(int channel, std::int64_t p, int direction) const;
  bool report(std::int64_t nowUs, std::int64_t position);

  const RecordingStore& store_;
  const int fps_;
  const std::int64_t defaultStart_;
  int rate_ = 0;                        // recorded frames per tick; 0: nothing is sent
  std::optional<std::int64_t> next_;    // the frame the next tick sends while playing
  std::optional<std::int64_t> last_;    // the frame last sent (or passed while outside the mask)
  std::uint32_t endTime_ = 0;           // forward play stops at this second; 0: none
  bool inMask_ = true;
  bool reportNext_ = true;
  std::int64_t lastReportUs_ = 0;
  std::int64_t lastReported_ = 0;  // position of the last report
};

}  // namespace vyx::dvrsim
