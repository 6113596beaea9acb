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
#include "probe_view.h"
#include "session/session_control.h"

namespace vyx::probe {

struct ChannelReport {
  int channel = 0;
  // Media path (MediaStats): frames the depacketizer stored and dropped,
  // frames the stream buffer dropped (overflow, key-frame wait, oversize),
  // decoder results, pictures converted to RGB and handed to the pane.
  std::uint64_t framesAssembled = 0, networkDrops = 0, bufferDrops = 0;
  std::uint64_t framesDecoded = 0, decoderErrors = 0, picturesConverted = 0, picturesRendered = 0;
  ViewSummary view;
  std::int32_t dvrTime = 0;  // seconds since 1970 as UTC; 0 = none heard
  std::uint64_t keepAlivesSent = 0;
  std::string snapshot;  // file written, "" = none

  // Pictures per second the pane received, over the span of its pictures.
  double fps() const;
  // Mean time from the last packet received to the labelled picture.
  double pipelineMs() const;
};

ChannelReport makeChannelReport(int channel, const ChannelStats& stats, const ViewSummary& view,
                                std::int32_t dvrTime, std::uint64_t keepAlivesSent);

struct ProbeReport {
  std::string host;
  int port = 0;
  std::string user;
  double seconds = 0;      // from start() to the end of the teardown
  bool connected = false;  // the session reached Connected
  std::string status;      // the final status text
  LoginInfo login;
  std::vector<ChannelReport> channels;

  int exitCode() const { return connected ? 0 : 1; }
  std::string text() const;
  std::string json() const;
};

// "yyyy-MM-dd HH:mm:ss" of a DVR time taken as UTC; "-" for 0.
std::string formatDvrTime(std::int32_t seconds);

// A JSON string literal of `s` (quotes, backslashes and control characters escaped).
std::string jsonString(const std::string& s);

}  // namespace vyx::probe
