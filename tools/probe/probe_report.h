// What vyx-probe reports at the end of a run: the session's outcome and, per
// channel the DVR has, the media path's counters, what the pane saw (size,
// frames per second, the test pattern's channel and frame indexes), the DVR
// clock and the keep-alives sent; as text for people or as JSON for scripts.
// Plain data, filled on the probe's main thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "media/media_stats.h"
#include "media/stream_health.h"
#include "session/channel_status.h"
#include "probe_view.h"
#include "session/session_control.h"
#include "session/session_end.h"

namespace vyx::probe {

struct ChannelReport {
  int channel = 0;
  // Media path (MediaStats): frames the depacketizer stored and dropped,
  // frames the stream buffer dropped (overflow, key-frame wait, oversize),
  // decoder results, pictures converted to RGB and handed to the pane.
  std::uint64_t framesAssembled = 0, networkDrops = 0, bufferDrops = 0, syncDrops = 0;
  std::uint64_t framesDecoded = 0, decoderErrors = 0, picturesConverted = 0, picturesRendered = 0;
  ViewSummary view;
  std::int32_t dvrTime = 0;  // seconds since 1970 as UTC; 0 = none heard
  std::uint64_t keepAlivesSent = 0;
  std::string snapshot;  // file written, "" = none
  // Playback: the channel's playback time (from the sender reports) at the end.
  std::int32_t playbackTime = 0;
  // The stream health over the whole run (rates from start() to the end)
  // and the DVR's status of the channel at the end.
  ChannelHealth health;
  ChannelStatus dvrStatus;

  // Pictures per second the pane received, over the span of its pictures.
  double fps() const;
  // Mean time from the last packet received to the labelled picture.
  double pipelineMs() const;
};

ChannelReport makeChannelReport(int channel, const ChannelStats& stats, const ViewSummary& view,
                                std::int32_t dvrTime, std::uint64_t keepAlivesSent);

// One look at the playback panel's timer: seconds since the Go, the time it
// shows (latest channel forward, earliest backward; it keeps showing the last
// one while no channel has a time) and the play state.
struct PlaybackSample {
  double t = 0;
  std::int32_t shown = 0;
  int code = 0;
  std::int64_t picture = -1;  // recorded position of channel 0's last picture (second * fps + frame)
};

// A --speed step as pressed: the code it sent, 0 when the button did nothing
// in that state.
struct PlaybackStep {
  std::string step;
  double t = 0;
  int code = 0;
};

struct PlaybackReport {
  std::int64_t monthStart = 0;  // --days: the month asked, and its answer
  bool dayMaskAnswered = false;
  std::uint32_t dayMask = 0;
  std::int64_t dayStart = 0;  // --day (or --at): the day asked, and its answer
  bool timeLineAnswered = false;
  std::int64_t dlsBegin = 0, dlsEnd = 0;
  int fps = 30;           // of the recording: positions are second * fps + frame
  std::int64_t at = 0;    // --at as typed
  std::int64_t sent = 0;  // the start time sent (an hour earlier inside the daylight-saving window)
  int playState = 0;      // at the end of the run, before the stop
  std::string playStateText = "Stopped";  // what the panel shows (steps keep the text before them)
  std::int32_t shownTime = 0;
  std::vector<PlaybackStep> steps;
  std::vector<PlaybackSample> samples;
};

struct ProbeReport {
  std::string host;
  int port = 0;
  std::string user;
  double seconds = 0;      // from start() to the end of the teardown
  double keepAliveLongestMs = 0;  // longest time between two keep-alives on one channel
  bool connected = false;  // the session reached Connected
  std::string status;      // the final status text
  SessionEnd end;          // how the session ended (reason, login result)
  LoginInfo login;
  std::vector<ChannelReport> channels;
  bool playbackMode = false;
  PlaybackReport playback;

  // The exit status (ProbeExit), from how the session ended and what it showed.
  int exitCode() const;
  std::string text() const;
  std::string json() const;
};

// "yyyy-MM-dd HH:mm:ss" of a DVR time taken as UTC; "-" for 0.
std::string formatDvrTime(std::int64_t seconds);

// A JSON string literal of `s` (quotes, backslashes and control characters escaped).
std::string jsonString(const std::string& s);

}  // namespace vyx::probe
