// The status the DVR reports per channel over time: recording, motion,
// alarm, video loss and disk space, as given by --status entries (and
// --status-file). Times count from the simulator's start; with a loop the
// script starts over every loopMs. The status reaches the client in the
// REPLY_KEEPALIVE record of each channel's connection and, for motion, in
// "VYXV" events; a lost channel sends no pictures. docs/dvrsim.md ("Status")
// names the bytes each field sets.
//
// Immutable after start(): every thread may read it; start() is called before
// the connection threads exist.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vyx::dvrsim {

// One --status entry: from atMs on, the named fields of a channel (or of
// every channel) take these values; fields not named keep theirs.
struct StatusEntry {
  std::int64_t atMs = 0;
  int channel = -1;                          // 0..15; -1 every channel
  std::optional<int> record, motion, alarm;  // 0..255, the byte sent
  std::optional<bool> videoLoss;
  std::optional<std::uint32_t> hdd;  // hdd_space
};

// A channel's status at one moment.
struct ChannelStatus {
  int record = 0;
  int motion = 0;
  int alarm = 0;
  bool videoLoss = false;
  std::uint32_t hdd = 1000000;
};

class StatusScript {
 public:
  StatusScript(std::vector<StatusEntry> entries, std::int64_t loopMs);

  // The moment times count from (CLOCK_MONOTONIC µs).
  void start(std::int64_t originUs) { originUs_ = originUs; }
  std::int64_t originUs() const { return originUs_; }

  // The status of a channel (-1: none yet, the defaults) at a monotonic time.
  ChannelStatus at(int channel, std::int64_t monoUs) const;
  // The motion mask of the "VYXV" events: bit n set while channel n's motion is not 0.
  std::uint16_t motionMask(std::int64_t monoUs) const;
  // Whether any entry names motion, so that events are sent.
  bool scriptsMotion() const { return scriptsMotion_; }

 private:
  ChannelStatus atScriptMs(int channel, std::int64_t ms) const;
  std::int64_t scriptMs(std::int64_t monoUs) const;

  std::vector<StatusEntry> entries_;  // by time, entries of one time in the order given
  std::int64_t loopMs_;
  bool scriptsMotion_ = false;
  std::int64_t originUs_ = 0;
};

// Parses "AT_MS:key=value,..." with the keys ch, record, motion, alarm,
// video_loss and hdd.
std::optional<StatusEntry> parseStatusEntry(const std::string& text, std::string* error);
// Reads a file of entries, one per line; blank lines and lines starting with
// "#" are skipped.
std::optional<std::vector<StatusEntry>> readStatusFile(const std::string& path, std::string* error);

}  // namespace vyx::dvrsim
