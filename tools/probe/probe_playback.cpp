// vyx-probe --playback: a playback session on the probe's panel. It asks for
// the recorded days and the day's daylight-saving window as the calendar
// does, goes to the --at time as the Go button does, presses the --speed
// buttons about a second apart, and looks at the shown time as the panel's
// half-second timer does.
#include <algorithm>
#include <chrono>
#include <thread>

#include "common/log.h"
#include "playback/play_state.h"
#include "playback/playback_session.h"
#include "probe_run.h"

namespace vyx::probe {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kConnectLimit{15000};
constexpr milliseconds kAnswerLimit{5000};
constexpr milliseconds kStepGap{1000};
constexpr milliseconds kSampleGap{250};

PlaybackSessionOptions sessionOptions(const ProbeOptions& o) {
  PlaybackSessionOptions s;
  s.dns = s.ddns.dns = probeDnsConfig(o);
  return s;
}

// The code a --speed step's button sends from `current`; 0 when the button
// does nothing in that state.
int stepCode(const std::string& step, int current) {
  if (step == "play") return play::playPauseTarget(current) == play::kPlay ? play::kPlay : 0;
  if (step == "pause") return play::playPauseTarget(current) == play::kPaused ? play::kPaused : 0;
  if (step == "ff") return play::nextFastForward(current);
  if (step == "rew") return play::nextRewind(current);
  if (step == "step+") return play::frameStep(current, true);
  if (step == "step-") return play::frameStep(current, false);
  return 0;
}

}  // namespace

ProbeReport ProbeRun::runPlayback(const std::function<bool()>& interrupted) {
  nearSecond_.store(options_.at ? options_.at : options_.dayStart);
  panel_.views().setRecording(options_.recordingFps, &nearSecond_);
  PlaybackSession session(panel_, sessionOptions(options_));
  ProbeReport report;
  report.playbackMode = true;
  report.host = options_.host;
  report.port = options_.port;
  report.user = options_.user;
  PlaybackReport& pb = report.playback;
  pb.fps = options_.recordingFps;
  const auto started = Clock::now();
  VYX_LOG(Probe, "playback: connecting to %s:%d as %s", options_.host.c_str(), options_.port,
          options_.user.c_str());
  StreamHealth health(session.mediaStats());
  session.start(ConnectParams{options_.host, options_.port, options_.user, options_.password});

  // Waits in slices, so an interruption or the session's end is seen at once.
  const auto waitUntil = [&](Clock::time_point until, const std::function<bool()>& done) {
    while (!done()) {
      if (interrupted() || panel_.ended()) return false;
      const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
      if (left.count() <= 0) return false;
      panel_.waitForEnd(std::min(left, milliseconds(50)));
    }
    return true;
  };

  bool up = waitUntil(started + kConnectLimit, [&] { return panel_.reachedConnected(); });
  // Every channel logged in: the session pauses, then takes commands.
  if (up) up = panel_.waitForPlayState(play::kPaused, kConnectLimit) && !interrupted();
  const int channels = std::clamp(session.loginInfo().max_channel, 0, ProbeViews::kChannels);
  const std::uint32_t mask = channels >= 16 ? 0xFFFFu : (1u << std::max(channels, 1)) - 1u;

  if (up && options_.monthStart) {
    pb.monthStart = options_.monthStart;
    panel_.clearCalendar();
    session.logDate(options_.monthStart);
    if (auto m = panel_.waitForLogDate(kAnswerLimit)) {
      pb.dayMaskAnswered = true;
      pb.dayMask = *m;
    }
  }
  if (up && options_.dayStart) {
    pb.dayStart = options_.dayStart;
    panel_.clearCalendar();
    session.logTimeLine(options_.dayStart);
    if (auto d = panel_.waitForTimeLine(kAnswerLimit)) {
      pb.timeLineAnswered = true;
      pb.dlsBegin = d->begin;
      pb.dlsEnd = d->end;
    }
  }

  const auto playFor = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options_.seconds));
  const auto go = Clock::now();
  const auto end = go + playFor;
  if (up && options_.at) {
    // The Go button: inside the day's daylight-saving window the DVR is asked
    // for the recorded time an hour earlier than typed.
    pb.at = options_.at;
    pb.sent = play::recordedForShown(options_.at, pb.dlsBegin, pb.dlsEnd);
    VYX_LOG(Probe, ">>>>  search_time: %ld, dls_begin: %ld, dls_end: %ld", static_cast<long>(pb.sent),
            static_cast<long>(pb.dlsBegin), static_cast<long>(pb.dlsEnd));
    session.searchTransfer(play::kPlay, pb.sent, mask);
  }
  const auto since = [&] { return std::chrono::duration<double>(Clock::now() - go).count(); };
  // The play-state text and the time the panel shows: codes 4 to 7 leave the
  // text, and no time (0) leaves the time shown before.
  const auto note = [&](int code) {
    if (!play::text(code).empty()) pb.playStateText = std::string(play::text(code));
  };
  if (up) note(session.currPlaySpeed());
  std::int32_t shown = 0;
  std::size_t nextStep = 0;
  auto stepAt = go + kStepGap;
  auto sampleAt = go + kSampleGap;
  while (up && Clock::now() < end) {
    const bool haveStep = options_.at && nextStep < options_.speed.size();
    const auto wake = std::min({end, sampleAt, haveStep ? stepAt : end});
    waitUntil(wake, [] { return false; });
    if (interrupted() || panel_.ended()) break;
    const auto now = Clock::now();
    if (haveStep && now >= stepAt) {
      const std::string& step = options_.speed[nextStep++];
      const int code = stepCode(step, session.currPlaySpeed());
      if (code) {
        session.searchTransfer(code, 0, mask);
        note(code);
      }
      pb.steps.push_back({step, since(), code});
      stepAt += kStepGap;
    }
    if (now >= sampleAt) {
      std::array<std::int32_t, 16> times{};
      for (int ch = 0; ch < 16; ++ch) times[static_cast<std::size_t>(ch)] = session.playbackTime(ch);
      const int code = session.currPlaySpeed();
      if (const std::int32_t now = play::shownTime(times, code)) {
        shown = now;
        nearSecond_.store(now);
      }
      pb.samples.push_back({since(), shown, code, panel_.views().view(0).summary().lastRecorded});
      sampleAt += kSampleGap;
    }
  }

  // What the panel would show, while the session still holds it.
  report.login = session.loginInfo();
  std::array<std::int32_t, 16> times{};
  for (int ch = 0; ch < 16; ++ch) times[static_cast<std::size_t>(ch)] = session.playbackTime(ch);
  pb.playState = session.currPlaySpeed();
  note(pb.playState);
  pb.shownTime = play::shownTime(times, pb.playState);
  if (pb.shownTime == 0) pb.shownTime = shown;
  const EndLook look = lookAtEnd(session, health, channels);

  session.stopAndWait();
  report.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  report.connected = panel_.reachedConnected();
  report.end = session.end();
  report.status = report.end.text;
  if (report.status.empty()) report.status = panel_.lastStatus();

  const PlaybackSessionCounters counters = session.counters();
  const MediaStats& stats = session.mediaStats();
  for (int ch = 0; ch < channels; ++ch) {
    const auto i = static_cast<std::size_t>(ch);
    ChannelReport c = makeChannelReport(ch, stats.ch[i], panel_.views().view(ch).summary(), 0,
                                        counters.keepAlivesSent[i]);
    c.playbackTime = times[i];
    look.apply(c);
    report.channels.push_back(c);
  }
  return report;
}

}  // namespace vyx::probe
