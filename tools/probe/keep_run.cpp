/*
 * Runs --export or --record to its end, shows progress on the ProgressLine and builds the
 * KeepReport. For export, an ExportSession works on its own thread and calls the listener methods,
 * which only store the newest progress, queue notices and keep the result under mutex_, then wake
 * changed_. The main thread's loop drains those, draws them and cancels once on an interrupt. For
 * record, a LiveSession is polled through its panel in a fixed order: connect, check the channels,
 * wait briefly for the DVR's time, start one recording per channel, then tick until --seconds
 * pass, an interrupt or the session's end. run() finishes the progress line after either mode.
 */
#include "keep_run.h"

#include <chrono>

#include "common/log.h"
#include "export/export_session.h"
#include "record/live_recordings.h"
#include "record/recording_files.h"
#include "probe_panel.h"
#include "probe_report.h"
#include "session/live_session.h"

namespace vyx::probe {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
// Both loops wake at least this often, so an interrupt is noticed within a tick even when nothing
// else happens.
constexpr auto kTick = 100ms;
// How long recordLive waits for Connected before it reports session-ended.
constexpr auto kConnectLimit = 15s;
// A short wait for the DVR's time; after it the host clock names the files.
constexpr auto kDvrTimeLimit = 3s;

std::string progressDetail(std::int64_t reached, double secondsLeft) {
  return formatDvrTime(reached) + ", " + durationText(secondsLeft) + " left";
}

}  // namespace

KeepRun::KeepRun(ProbeOptions options, ProgressLine& progress) : options_(std::move(options)), progress_(progress) {}

KeepReport KeepRun::run(const std::function<bool()>& interrupted) {
  KeepReport r = options_.exportMode ? exportRecordings(interrupted) : recordLive(interrupted);
  // Runs on every return path of both modes, the early bad-request ones included.
  progress_.finish();
  return r;
}

KeepReport KeepRun::startReport() const {
  KeepReport r;
  r.exportMode = options_.exportMode;
  r.host = options_.host;
  r.port = options_.port;
  return r;
}

void KeepRun::onExportProgress(const ExportProgress& progress) {
  std::lock_guard lock(mutex_);
  // Only the newest progress is kept; a value the main loop has not drawn yet is replaced.
  latest_ = progress;
  changed_.notify_all();
}

void KeepRun::onExportNotice(const std::string& text) {
  std::lock_guard lock(mutex_);
  // Notices queue up, so none is lost when several arrive within one tick.
  notices_.push_back(text);
  changed_.notify_all();
}

void KeepRun::onExportFinished(const ExportResult& result) {
  std::lock_guard lock(mutex_);
  result_ = result;
  changed_.notify_all();
}

KeepReport KeepRun::exportRecordings(const std::function<bool()>& interrupted) {
  KeepReport report = startReport();
  PlaybackSessionOptions so;
  // One DNS setting serves both the direct lookup and the DDNS lookup.
  so.dns = so.ddns.dns = probeDnsConfig(options_);
  so.decodeThreads = 1;
  ExportSession exporter(*this, so);
  ExportRequest request{{options_.host, options_.port, options_.user, options_.password},
                        options_.from,
                        options_.to,
                        options_.channels,
                        options_.outDir};
  std::string error;
  // A request the exporter refuses ends the run before the loop, with exit status 2.
  if (!exporter.start(request, &error)) {
    report.outcome = "bad-request";
    report.text = error;
    return report;
  }
  bool cancelled = false;
  for (;;) {
    std::unique_lock lock(mutex_);
    // Wakes on any listener call or after kTick, whichever comes first.
    changed_.wait_for(lock, kTick);
    for (const std::string& n : notices_) progress_.note(n);
    notices_.clear();
    if (latest_) progress_.update(latest_->percent, progressDetail(latest_->reached, latest_->secondsLeft));
    // Cleared after drawing, so a wake without news draws nothing again.
    latest_.reset();
    // The result is checked after draining, so notices and progress sent just before the finish
    // are still shown.
    if (result_) break;
    // cancel() is asked only once; the loop still ends only on a result, so after a cancel it
    // waits for the exporter to report how it ended.
    if (!cancelled && interrupted()) {
      cancelled = true;
      exporter.cancel();
    }
  }
  // The loop's lock ended with its last pass, so wait() does not hold mutex_ while the exporter's
  // thread winds down.
  exporter.wait();
  const ExportResult& r = *result_;
  // A finished export shows 100 % at --to, whatever the last progress said.
  if (r.outcome == ExportOutcome::Done) progress_.update(100.0, formatDvrTime(options_.to) + ", done");
  report.outcome = outcomeName(r.outcome);
  report.text = r.text;
  report.end = r.end;
  // Counted as connected unless the connection failed or the login was refused.
  report.connected = r.end.reason != EndReason::ConnectFailed && r.end.reason != EndReason::Refused;
  report.files = r.files;
  return report;
}

KeepReport KeepRun::recordLive(const std::function<bool()>& interrupted) {
  KeepReport report = startReport();
  // The output folder is checked before connecting, so a bad --out fails without contacting the
  // DVR.
  if (const auto folder = RecordingFiles::checkFolder(options_.outDir); !folder.ok) {
    report.outcome = "bad-request";
    report.text = folder.message;
    return report;
  }
  ProbePanel panel;
  LiveSessionOptions so;
  so.dns = so.ddns.dns = probeDnsConfig(options_);
  LiveSession session(panel, so);
  session.start(ConnectParams{options_.host, options_.port, options_.user, options_.password});
  // Polls done() every kTick and returns false on an interrupt, a session end or the time limit.
  // done() is tested first, so a condition that already holds returns true at once.
  const auto waitFor = [&](std::chrono::milliseconds limit, const std::function<bool()>& done) {
    const auto until = Clock::now() + limit;
    while (!done()) {
      if (interrupted() || panel.ended() || Clock::now() >= until) return false;
      panel.waitForEnd(std::chrono::duration_cast<std::chrono::milliseconds>(kTick));
    }
    return true;
  };
  // Stops the session and fills in how it ended. For an outcome other than done, text keeps an
  // earlier reason, else takes the session's end text, else the panel's last status.
  const auto ending = [&](KeepReport& r) {
    session.stopAndWait();
    r.end = session.end();
    r.connected = panel.reachedConnected();
    if (r.text.empty() && r.outcome != "done") r.text = r.end.text.empty() ? panel.lastStatus() : r.end.text;
    return r;
  };
  if (!waitFor(kConnectLimit, [&] { return panel.reachedConnected(); })) {
    report.outcome = interrupted() ? "interrupted" : "session-ended";
    return ending(report);
  }
  // Option channels are 0-based, so ch >= channels is one the DVR lacks: with 4 channels,
  // --channels 5 gives ch 4 and is refused.
  const int channels = session.loginInfo().max_channel;
  for (int ch : options_.channels)
    if (ch >= channels) {
      report.outcome = "bad-request";
      report.text = "Channel " + std::to_string(ch + 1) + " does not exist: the DVR has " +
                    std::to_string(channels) + " channel(s).";
      return ending(report);
    }
  // The DVR's time names the files: its first sender report brings it.
  const int first = options_.channels.front();
  // The wait's result is not used: when it times out, the time is still 0 and the fallback below
  // takes over.
  waitFor(kDvrTimeLimit, [&] { return session.dvrTime(first) != 0; });
  std::int64_t dvrNow = session.dvrTime(first);
  // No sender report came in time; the host's UTC seconds name the files instead.
  if (dvrNow == 0) dvrNow = std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::system_clock::now().time_since_epoch()).count();

  LiveRecordings recordings(&session.frameTaps());
  for (int ch : options_.channels) {
    std::string error;
    if (!recordings.start(ch, options_.outDir, options_.host, dvrNow, &error)) {
      report.outcome = "bad-request";
      report.text = error;
      // Files already started for earlier channels are stopped and still listed in the report.
      report.files = recordings.stopAll();
      return ending(report);
    }
  }
  const auto started = Clock::now();
  const double seconds = options_.seconds;
  // One flag for each channel 0 to 15, the range --channels accepts, so each channel's write
  // failure is noted only once.
  std::vector<bool> noticed(16, false);
  for (;;) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    if (elapsed >= seconds) break;
    if (interrupted()) {
      report.outcome = "interrupted";
      break;
    }
    if (panel.ended()) {
      report.outcome = "session-ended";
      break;
    }
    for (int ch : options_.channels)
      if (recordings.failed(ch) && !noticed[static_cast<std::size_t>(ch)]) {
        noticed[static_cast<std::size_t>(ch)] = true;
        progress_.note("Channel " + std::to_string(ch + 1) + ": the file stopped (a write error); the other channels go on.");
      }
    // latestUs is in microseconds and is divided to seconds for formatDvrTime. A 0, with nothing
    // recorded yet, shows dvrNow instead.
    const std::int64_t latest = recordings.latestUs(first) / 1000000;
    // For example, 3 s into 10 s draws 30 % with 7 s left.
    progress_.update(100.0 * elapsed / seconds, progressDetail(latest ? latest : dvrNow, seconds - elapsed));
    panel.waitForEnd(std::chrono::duration_cast<std::chrono::milliseconds>(kTick));
  }
  // The outcome is still done only when the time ran out.
  if (report.outcome == "done") progress_.update(100.0, durationText(seconds) + " recorded");
  // Recordings stop before the session does, so every file is closed and listed, a partial one
  // included.
  report.files = recordings.stopAll();
  return ending(report);
}

}  // namespace vyx::probe
