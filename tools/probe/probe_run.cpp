/*
 * Drives one probe run. The constructor sizes every pane's buffers from the options, and run()
 * picks playback or live. runLive opens a LiveSession on the panel and waits until the deadline,
 * the session's own end or the interrupt. While the session still holds the login, the DVR clocks,
 * the channel status and the stream health, it reads them; then it stops the session and builds
 * one ChannelReport per channel. Call writeSnapshots and writePictureLog afterwards with that
 * report: they read what the panes kept, and each gives a failure back through its error string.
 */
#include "probe_run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "common/log.h"
#include "png_writer.h"
#include "session/live_session.h"

namespace vyx::probe {
namespace {

// Per-picture records reserved per channel: a minute's worth at 60 fps
// beyond the run's length, so the render thread rarely grows the log.
std::size_t logCapacity(const ProbeOptions& o) {
  // Without a picture log nothing is reserved, and configure's 0 turns logging off in every view.
  if (o.pictureLog.empty()) return 0;
  // Example: a 30 s run reserves (30 + 60) * 60 = 5400 records per channel.
  return static_cast<std::size_t>((o.seconds + 60.0) * 60.0);
}

LiveSessionOptions sessionOptions(const ProbeOptions& o) {
  LiveSessionOptions s;
  // The session's DNS setting and its DDNS lookup's DNS get the same probe configuration.
  s.dns = s.ddns.dns = probeDnsConfig(o);
  return s;
}

}  // namespace

ProbeRun::ProbeRun(ProbeOptions options) : options_(std::move(options)) {
  // Panes keep their last picture only when a snapshot folder is given; configure also clears
  // their summaries, so it must come before any session feeds them.
  panel_.views().configure(options_.clipFrames, !options_.snapshotDir.empty(), logCapacity(options_));
}

ProbeReport ProbeRun::run(const std::function<bool()>& interrupted) {
  return options_.playback ? runPlayback(interrupted) : runLive(interrupted);
}

ProbeReport ProbeRun::runLive(const std::function<bool()>& interrupted) {
  using Clock = std::chrono::steady_clock;
  LiveSession session(panel_, sessionOptions(options_));
  const auto started = Clock::now();
  // The double seconds become a steady-clock time point, so a 1.5 s run ends 1500 ms after start.
  const auto deadline =
      started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options_.seconds));
  VYX_LOG(Probe, "connecting to %s:%d as %s for %.1f s", options_.host.c_str(), options_.port,
          options_.user.c_str(), options_.seconds);
  StreamHealth health(session.mediaStats());
  session.start(ConnectParams{options_.host, options_.port, options_.user, options_.password});

  // Each wait lasts at most 100 ms, so interrupted() is asked about ten times a second. Example:
  // with 250 ms left the loop waits 100, 100, then 50 ms. A wait that reports the end breaks out
  // early.
  while (!interrupted()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    if (panel_.waitForEnd(std::min(left, std::chrono::milliseconds(100)))) break;
  }

  // The DVR clocks and the login record, while the session still holds them.
  ProbeReport report;
  report.host = options_.host;
  report.port = options_.port;
  report.user = options_.user;
  report.login = session.loginInfo();
  // The login's max_channel is clamped to 0..kChannels, so a login with no channels gives an empty
  // report and a larger count never indexes past the arrays.
  const int channels = std::clamp(report.login.max_channel, 0, ProbeViews::kChannels);
  std::array<std::int32_t, ProbeViews::kChannels> dvrTimes{};
  for (int ch = 0; ch < channels; ++ch) dvrTimes[static_cast<std::size_t>(ch)] = session.dvrTime(ch);
  // Must run before stopAndWait, because the session's end clears the channel status.
  const EndLook look = lookAtEnd(session, health, channels);

  // From here on only results remain: the end, the counters and the media stats.
  session.stopAndWait();
  report.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  report.connected = panel_.reachedConnected();
  report.end = session.end();
  report.status = report.end.text;
  // When the end carries no text, the panel's last status stands in.
  if (report.status.empty()) report.status = panel_.lastStatus();

  const LiveSessionCounters counters = session.counters();
  // The counter's count is divided by 1000 for the report's millisecond field.
  report.keepAliveLongestMs = static_cast<double>(counters.keepAliveLongestInterval.count()) / 1000.0;
  const MediaStats& stats = session.mediaStats();
  for (int ch = 0; ch < channels; ++ch) {
    const auto i = static_cast<std::size_t>(ch);
    report.channels.push_back(makeChannelReport(ch, stats.ch[i], panel_.views().view(ch).summary(),
                                                dvrTimes[i], counters.keepAlivesSent[i]));
    // Copies this channel's health and DVR status, which were sampled before the stop.
    look.apply(report.channels.back());
  }
  return report;
}

// An existing folder is not an error. Panes that kept no picture are skipped, and channel 3
// becomes "ch03.png". The first failure stops the loop; files already written stay, and so do
// their paths in the report.
bool ProbeRun::writeSnapshots(ProbeReport& report, std::string& error) {
  if (options_.snapshotDir.empty()) return true;
  std::error_code ec;
  std::filesystem::create_directories(options_.snapshotDir, ec);
  if (ec) {
    error = "cannot make " + options_.snapshotDir + ": " + ec.message();
    return false;
  }
  for (ChannelReport& c : report.channels) {
    PictureRef picture = panel_.views().view(c.channel).lastPicture();
    if (!picture) continue;
    char name[16];
    std::snprintf(name, sizeof name, "ch%02d.png", c.channel);
    const std::string path = (std::filesystem::path(options_.snapshotDir) / name).string();
    if (!writePng(path, *picture)) {
      error = "cannot write " + path + ": " + std::strerror(errno);
      return false;
    }
    c.snapshot = path;
  }
  return true;
}

bool ProbeRun::writePictureLog(const ProbeReport& report, std::string& error) {
  if (options_.pictureLog.empty()) return true;
  // "w" truncates any earlier log. Records are written channel by channel in report order, below a
  // '#' header.
  std::FILE* f = std::fopen(options_.pictureLog.c_str(), "w");
  if (!f) {
    error = "cannot write " + options_.pictureLog + ": " + std::strerror(errno);
    return false;
  }
  std::fprintf(
      f, "# channel frame_index sequence received_us assembled_us decoded_us converted_us labelled_us\n");
  for (const ChannelReport& c : report.channels) {
    // pictureLog() returns a copy taken under the view's lock.
    for (const PictureRecord& r : panel_.views().view(c.channel).pictureLog()) {
      const FrameTimes& t = r.times;
      std::fprintf(f, "%d %d %llu %lld %lld %lld %lld %lld\n", c.channel, r.frameIndex,
                   static_cast<unsigned long long>(r.sequence), static_cast<long long>(t.received_us),
                   static_cast<long long>(t.assembled_us), static_cast<long long>(t.decoded_us),
                   static_cast<long long>(t.converted_us), static_cast<long long>(t.labelled_us));
    }
  }
  // Buffered writes can fail only at close, so fclose's result decides success.
  if (std::fclose(f) != 0) {
    error = "cannot write " + options_.pictureLog + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace vyx::probe
