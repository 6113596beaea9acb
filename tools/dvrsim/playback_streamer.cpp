#include "playback_streamer.h"

namespace vyx::dvrsim {
namespace {

// A sender report goes out at least once a second of wall time, and at fast
// speeds at least every 10 s of recorded time, so that the latest report
// stays well within the half minute in which a picture's recorded time can
// be read back (docs/test-pattern.md).
constexpr std::int64_t kReportPeriodUs = 1000000;
constexpr std::int64_t kReportRecordedSeconds = 10;

}  // namespace

PlaybackStreamer::PlaybackStreamer(const RecordingStore& store, int fps, std::int64_t defaultStart)
    : store_(store), fps_(fps), defaultStart_(defaultStart) {}

std::int64_t PlaybackStreamer::second(std::int64_t position) const {
  std::int64_t s = position / fps_;
  return position % fps_ < 0 ? s - 1 : s;
}

int PlaybackStreamer::frameInSecond(std::int64_t position) const {
  return static_cast<int>(position - second(position) * fps_);
}

std::optional<std::int64_t> PlaybackStreamer::recordedFrom(int channel, std::int64_t p, int direction) const {
  auto s = store_.nearestRecorded(channel, second(p), direction);
  if (!s) return std::nullopt;
  if (*s == second(p)) return p;
  return direction > 0 ? *s * fps_ : *s * fps_ + fps_ - 1;
}

bool PlaybackStreamer::report(std::int64_t nowUs, std::int64_t position) {
  const std::int64_t apart = position > lastReported_ ? position - lastReported_ : lastReported_ - position;
  if (!reportNext_ && nowUs - lastReportUs_ < kReportPeriodUs && apart < kReportRecordedSeconds * fps_)
    return false;
  reportNext_ = false;
  lastReportUs_ = nowUs;
  lastReported_ = position;
  return true;
}

std::optional<PlaybackStreamer::Frame> PlaybackStreamer::apply(const SearchCommand& c, int channel,
                                                               std::int64_t nowUs) {
  if (!knownPlayState(c.cmd)) return std::nullopt;
  inMask_ = c.channelMask == 0 || (channel >= 0 && channel < 32 && (c.channelMask >> channel & 1));
  endTime_ = c.endTime;
  reportNext_ = true;
  const bool hasStart = c.beginTime != 0;
  const std::int64_t start = static_cast<std::int64_t>(c.beginTime) * fps_;

  if (c.cmd == play::kPause || (c.cmd == play::kSamePlay && !hasStart)) {
    rate_ = 0;
    return std::nullopt;
  }
  if (c.cmd == play::kStepForward || c.cmd == play::kStepBackward) {
    rate_ = 0;
    const int dir = c.cmd == play::kStepForward ? 1 : -1;
    std::int64_t target = hasStart ? start : last_ ? *last_ + dir : defaultStart_ * fps_;
    auto p = recordedFrom(channel, target, dir);
    if (!p) return std::nullopt;  // no recording that way: the step sends nothing
    last_ = *p;
    if (!inMask_) return std::nullopt;
    return Frame{*p, report(nowUs, *p)};
  }
  rate_ = c.cmd == play::kSamePlay ? 1 : playRate(c.cmd);
  if (hasStart)
    next_ = start;
  else if (last_)
    next_ = *last_ + rate_;
  else if (!next_)
    next_ = defaultStart_ * fps_;
  return std::nullopt;
}

std::optional<PlaybackStreamer::Frame> PlaybackStreamer::tick(int channel, std::int64_t nowUs) {
  if (rate_ == 0 || !next_) return std::nullopt;
  const int dir = rate_ > 0 ? 1 : -1;
  auto p = recordedFrom(channel, *next_, dir);
  if (!p || (dir > 0 && endTime_ && second(*p) >= endTime_)) {
    rate_ = 0;  // the end of the recordings: nothing more to send
    return std::nullopt;
  }
  last_ = *p;
  next_ = *p + rate_;
  if (!inMask_) return std::nullopt;
  return Frame{*p, report(nowUs, *p)};
}

}  // namespace vyx::dvrsim
