/*
 * Runs one export on its own thread as a chain of steps (connect, checkDvr, record), each
 * returning an Ended to stop the chain or nothing to go on; finish always runs and reports the
 * result once. Every wait goes through waitFor, which sleeps on the panel in slices of at most
 * kPollPeriod, so a cancel or the session's end is seen between slices. Recording puts a
 * ChannelRecorder on each channel's frame tap, plays from From, and polls the recorders for
 * progress, write failures and stalls. The daylight-saving windows of From's and To's days turn
 * typed times into recorded microseconds and back.
 */
#include "export/export_run.h"

#include <algorithm>
#include <ctime>

#include "common/log.h"
#include "media/thread_name.h"
#include "playback/play_state.h"
#include "record/recording_files.h"

namespace vyx {
namespace {

using namespace std::chrono_literals;
constexpr auto kPollPeriod = 250ms;
// An exported file is read only once it is finished, so its writer takes
// the queued frames once a second (a quarter-full queue wakes it sooner;
// stop and cancel write everything queued): sixteen channels cost 16
// wake-ups a second, not 160.
constexpr auto kWriteBatch = 1000ms;
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kMicros = 1000000;
constexpr double kPaceAfter = 2.0;  // seconds of export before its pace estimates the time left

std::int64_t dayStart(std::int64_t t) {
  // Floors to 00:00 UTC for non-negative t: 90000 gives 86400.
  return t - t % kDay;
}

std::string dayText(std::int64_t t) {
  return dvrTimeText(t).substr(0, 10);
}

// 00:00 of the 1st of t's month, and the day of the month (1..31).
std::pair<std::int64_t, int> monthOf(std::int64_t t) {
  const auto tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  // Noon of the 15th: dayStart gives the 15th's midnight, less 14 days gives the 1st's, paired
  // with 15.
  return {dayStart(t) - static_cast<std::int64_t>(tm.tm_mday - 1) * kDay, tm.tm_mday};
}

// An export only keeps the frames: its session decodes and draws nothing.
PlaybackSessionOptions withoutDecoding(PlaybackSessionOptions o) {
  o.decode = false;
  return o;
}

}  // namespace

ExportRun::ExportRun(ExportListener& listener, ExportRequest request, PlaybackSessionOptions options)
    : listener_(listener), request_(std::move(request)), session_(panel_, withoutDecoding(std::move(options))) {}

PlaybackSessionCounters ExportRun::sessionCounters() const {
  return session_.counters();
}

ExportRun::~ExportRun() {
  // Stops the session before any member goes, so no session thread calls into the panel or a
  // recorder being destroyed.
  session_.stopAndWait();
}

void ExportRun::cancel() {
  cancelled_.store(true);
  panel_.wake();
}

void ExportRun::run() {
  setThreadName("export");
  VYX_LOG(Playback, "export: %s to %s, %zu channel(s), into %s", dvrTimeText(request_.from).c_str(),
          dvrTimeText(request_.to).c_str(), request_.channels.size(), request_.folder.c_str());
  Step ended = connect();
  if (!ended) ended = checkDvr();
  if (!ended) ended = record();
  finish(ended.value_or(Ended{ExportOutcome::Done, {}}));
}

bool ExportRun::waitFor(const std::function<bool(const HeadlessPanel::State&)>& ready, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (cancelled_.load() || panel_.ended()) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // Slices of at most kPollPeriod make each pass recheck the cancel flag and the session's end.
    if (panel_.waitFor(ready, std::min<std::chrono::milliseconds>(left, kPollPeriod))) return true;
  }
}

ExportRun::Step ExportRun::interruption() {
  if (cancelled_.load()) return Ended{ExportOutcome::Cancelled, "The export was cancelled."};
  if (panel_.ended()) return Ended{ExportOutcome::SessionEnded, {}};  // the text comes with the end
  return std::nullopt;
}

ExportRun::Step ExportRun::connect() {
  // No overall limit: the wait repeats in one-second slices until the session is connected and
  // paused, and only a cancel or the session's end leaves early.
  session_.start(request_.dvr);
  // Every channel logged in: the session pauses, then takes commands.
  while (!waitFor([](const HeadlessPanel::State& s) { return s.connected && s.playState == play::kPaused; }, 1s))
    if (auto s = interruption()) return s;
  return std::nullopt;
}

ExportRun::Step ExportRun::checkDvr() {
  const int channels = session_.loginInfo().max_channel;
  for (int ch : request_.channels)
    if (ch >= channels)
      return Ended{ExportOutcome::BadRequest, "Channel " + std::to_string(ch + 1) + " does not exist: the DVR has " +
                                                  std::to_string(channels) + " channel(s)."};
  if (auto s = checkDays()) return s;
  // The daylight-saving windows of From's and To's days, as Go asks for them.
  const auto windowOf = [&](std::int64_t t, HeadlessPanel::Dls& out) -> Step {
    std::optional<HeadlessPanel::Dls> dls;
    // Cleared before asking, so an answer left from an earlier request cannot satisfy the wait.
    panel_.clearCalendar();
    session_.logTimeLine(dayStart(t));
    if (!waitFor([&](const HeadlessPanel::State& s) { return (dls = s.dls).has_value(); }, kAnswerLimit)) {
      if (auto s = interruption()) return s;
      // Without an answer within kAnswerLimit the window stays {0, 0} and the export goes on.
      VYX_LOG(Playback, "export: no time line for %s: no daylight-saving hour applied", dayText(t).c_str());
      return std::nullopt;
    }
    out = *dls;
    return std::nullopt;
  };
  if (auto s = windowOf(request_.from, fromDls_)) return s;
  // When To's last second falls on From's day, one answer serves both ends.
  toDls_ = fromDls_;
  // To is exclusive, so its day is that of To - 1: From 10:00 on day 1 with To at 00:00 on day 2
  // needs only day 1's window.
  if (dayStart(request_.to - 1) != dayStart(request_.from))
    if (auto s = windowOf(request_.to - 1, toDls_)) return s;
  fromUs_ = play::recordedForShown(request_.from, fromDls_.begin, fromDls_.end) * kMicros;
  toUs_ = play::recordedForShown(request_.to, toDls_.begin, toDls_.end) * kMicros;
  if (toUs_ <= fromUs_)  // From and To inside the hour the clock repeats
    return Ended{ExportOutcome::BadRequest, "From and To name the same recorded time (the daylight-saving hour)."};
  return std::nullopt;
}

ExportRun::Step ExportRun::checkDays() {
  const std::int64_t lastDay = dayStart(request_.to - 1);
  std::int64_t day = dayStart(request_.from);
  // One calendar request per month the range touches; the first recorded day found ends the check
  // with no value.
  while (day <= lastDay) {
    const auto [monthStart, mday] = monthOf(day);
    std::optional<std::uint32_t> mask;
    panel_.clearCalendar();
    session_.logDate(monthStart);
    if (!waitFor([&](const HeadlessPanel::State& s) { return (mask = s.dayMask).has_value(); }, kAnswerLimit)) {
      if (auto s = interruption()) return s;
      VYX_LOG(Playback, "export: no recorded days for the month of %s: not checked", dayText(day).c_str());
      return std::nullopt;
    }
    // Bit d - 1 is day d of the month: the 15th is bit 14. The loop walks days up to lastDay or
    // the month's end, leaving day on the next month's 1st for the outer loop.
    for (int d = mday; day <= lastDay && monthOf(day).first == monthStart; ++d, day += kDay)
      if (*mask & (1u << (d - 1))) return std::nullopt;
  }
  const std::int64_t firstDay = dayStart(request_.from);
  const std::string days =
      firstDay == lastDay ? "on " + dayText(firstDay) : "from " + dayText(firstDay) + " to " + dayText(lastDay);
  return Ended{ExportOutcome::BadRequest, "The DVR has no recording " + days + "."};
}

ExportRun::Step ExportRun::record() {
  std::uint32_t mask = 0;
  for (int ch : request_.channels) {
    const auto name = RecordingFiles::fileName(request_.dvr.address, ch, request_.from);
    if (!name) return Ended{ExportOutcome::BadRequest, "From cannot name a file."};
    ChannelRecorder::Options o{ch, request_.folder + "/" + *name, {Mp4Writer::Layout::Plain}};
    o.fromUs = fromUs_;
    o.toUs = toUs_;
    o.needsReport = true;
    o.countFromReport = true;
    o.batchPeriod = kWriteBatch;
    recorders_.push_back(std::make_unique<ChannelRecorder>(std::move(o)));
    // noticed_ stays index-aligned with recorders_ and with request_.channels.
    noticed_.push_back(false);
    std::string error;
    if (!recorders_.back()->start(&error)) return Ended{ExportOutcome::BadRequest, error};
    session_.frameTaps().setSink(ch, recorders_.back().get());
    mask |= 1u << ch;
  }
  session_.searchTransfer(play::kPlay, fromUs_ / kMicros, mask);

  std::vector<std::int64_t> latest(recorders_.size(), 0);
  auto lastMove = std::chrono::steady_clock::now();
  for (;;) {
    // A predicate that never holds makes this a sleep of kPollPeriod, cut short by a wake or the
    // session's end.
    waitFor([](const HeadlessPanel::State&) { return false; }, kPollPeriod);
    if (auto s = interruption()) return s;
    bool allDone = true;
    int active = 0;
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < recorders_.size(); ++i) {
      ChannelRecorder& r = *recorders_[i];
      if (r.failed()) {
        if (!noticed_[i]) {
          // A failed recorder is reported and taken off its tap once, then left out of the counts.
          noticed_[i] = true;
          session_.frameTaps().setSink(request_.channels[i], nullptr);
          listener_.onExportNotice("Channel " + std::to_string(request_.channels[i] + 1) +
                                   ": the file stopped (" + r.stop().error + "); the other channels go on.");
        }
        continue;
      }
      ++active;
      allDone = allDone && r.reachedEnd();
      if (r.latestUs() != latest[i]) {
        // The first movement of any channel starts the clock the pace estimate uses.
        if (firstFrameAt_ == std::chrono::steady_clock::time_point{}) firstFrameAt_ = now;
        latest[i] = r.latestUs();
        lastMove = now;
      }
    }
    // Nothing active, or every active channel past To, ends the step with no value, so the chain
    // reports Done.
    if (active == 0 || allDone) return std::nullopt;
    listener_.onExportProgress(progress());
    // A stall counts from the last movement of any channel, or from when play was asked if none
    // has moved.
    if (now - lastMove > kStallLimit)
      return Ended{ExportOutcome::Stalled, "The DVR sent no video for " + std::to_string(kStallLimit.count()) +
                                               " seconds: the export ended before To."};
  }
}

ExportProgress ExportRun::progress() const {
  std::int64_t reached = toUs_;
  for (const auto& r : recorders_)
    if (!r->failed() && !r->reachedEnd()) reached = std::min(reached, std::max(fromUs_, r->latestUs()));
  ExportProgress p;
  p.reached = shown(reached) / kMicros;
  const double done = static_cast<double>(reached - fromUs_);
  const double left = static_cast<double>(toUs_ - reached);
  // From 0 to 100 s with 25 s reached gives 25%.
  p.percent = 100.0 * done / static_cast<double>(toUs_ - fromUs_);
  p.secondsLeft = left / kMicros;  // ×1 before any pace is known
  // The pace so far, once there is enough of it to go by.
  const double elapsed = firstFrameAt_ == std::chrono::steady_clock::time_point{}
                             ? 0.0
                             : std::chrono::duration<double>(std::chrono::steady_clock::now() - firstFrameAt_).count();
  // After 10 s of wall time with 25 s done and 75 s left, 10 × 75 / 25 = 30 s are left.
  if (done > 0 && elapsed >= kPaceAfter) p.secondsLeft = elapsed * left / done;
  return p;
}

std::int64_t ExportRun::shown(std::int64_t recordedUs) const {
  // Times on From's recorded day use From's window; any other day uses To's.
  const HeadlessPanel::Dls& w = dayStart(recordedUs / kMicros) == dayStart(fromUs_ / kMicros) ? fromDls_ : toDls_;
  const std::int64_t s = recordedUs / kMicros;
  return play::shownFromRecorded(s, w.begin, w.end) * kMicros + recordedUs % kMicros;
}

void ExportRun::finish(const Ended& ended) {
  // Taps are cleared before the session stops, so no frame reaches a recorder being stopped.
  for (int ch : request_.channels) session_.frameTaps().setSink(ch, nullptr);
  session_.stopAndWait();
  ExportResult result;
  result.outcome = ended.outcome;
  result.text = ended.text;
  result.end = session_.end();
  if (result.outcome == ExportOutcome::SessionEnded) {
    // The session's own end text wins, then the panel's last status, then a fixed sentence.
    result.text = result.end.text.empty() ? panel_.lastStatus() : result.end.text;
    if (result.text.empty()) result.text = "The DVR ended the session.";
  }
  for (const auto& r : recorders_) {
    const RecordingResult f = r->stop(!r->reachedEnd());
    if (!f.path.empty()) result.files.push_back(f);
  }
  VYX_LOG(Playback, "export ended: %s", result.text.empty() ? "done" : result.text.c_str());
  listener_.onExportFinished(result);
}

}  // namespace vyx
