// One run of vyx-probe: a live session on the probe's headless panel, started
// with the options' DVR and login, kept for the options' seconds (or until
// the session ends by itself or the caller interrupts it), stopped, and
// summed up in a ProbeReport; then the snapshots and the per-picture log.
//
// Threads: everything here runs on the caller's thread; the session's own
// threads report to the panel.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "probe_options.h"
#include "probe_panel.h"
#include "probe_report.h"

namespace vyx::probe {

// The stream health over the run and the DVR's status of each channel,
// looked at while the session still runs (the end clears the status).
struct EndLook {
  StreamHealthSnapshot health;
  std::array<ChannelStatus, kMaxChannels> status{};

  void apply(ChannelReport& c) const {
    c.health = health.ch[static_cast<std::size_t>(c.channel)];
    c.dvrStatus = status[static_cast<std::size_t>(c.channel)];
  }
};

template <class Session>
EndLook lookAtEnd(const Session& session, StreamHealth& health, int channels) {
  EndLook look;
  look.health = health.sample();
  for (int ch = 0; ch < channels && ch < kMaxChannels; ++ch)
    look.status[static_cast<std::size_t>(ch)] = session.channelStatus(ch);
  return look;
}

class ProbeRun {
 public:
  explicit ProbeRun(ProbeOptions options);

  // Runs the session; `interrupted` is asked about ten times a second and
  // ends the run early when it returns true.
  // With options.playback the run is a playback session (runPlayback).
  ProbeReport run(const std::function<bool()>& interrupted);

  // Writes <snapshotDir>/chNN.png for every channel of the report whose pane
  // kept a picture and notes the file in the report. Returns false (with the
  // reason in `error`) when the folder or a file could not be written.
  bool writeSnapshots(ProbeReport& report, std::string& error);
  // Writes the per-picture log of the report's channels to options.pictureLog.
  bool writePictureLog(const ProbeReport& report, std::string& error);

  ProbePanel& panel() { return panel_; }

 private:
  ProbeReport runLive(const std::function<bool()>& interrupted);
  ProbeReport runPlayback(const std::function<bool()>& interrupted);

  ProbeOptions options_;
  ProbePanel panel_;
  // Playback: a second near the recorded time being shown, for reading the
  // recorded time out of the pictures.
  std::atomic<std::int64_t> nearSecond_{0};
};

}  // namespace vyx::probe
