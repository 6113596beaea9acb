/*
 * Builds one list of recorded spans from the options, sorted by begin, and answers every question
 * by scanning all of it: whether a channel holds a second, the nearest recorded second in a
 * direction, a month's day mask, a day's time line and the daylight-saving window touching a day.
 * All times are UTC seconds.
 */
#include "recording_store.h"

#include <algorithm>
#include <ctime>

namespace vyx::dvrsim {

std::int64_t dayStart(std::int64_t t) {
  std::int64_t d = t / RecordingStore::kDay;
  // Division truncates toward zero, so a negative remainder steps back one day: t = -1 gives
  // -86400, not 0.
  if (t % RecordingStore::kDay < 0) --d;
  return d * RecordingStore::kDay;
}

RecordingStore::RecordingStore(const DvrSimOptions& options, std::int64_t nowSeconds)
    : dlsBegin_(options.dlsBegin), dlsEnd_(options.dlsEnd) {
  std::vector<std::int64_t> days;
  if (options.recordedDays) {
    days = *options.recordedDays;
  } else {
    std::int64_t today = dayStart(nowSeconds);
    days = {today - 2 * kDay, today - kDay, today};
  }
  // Each whole day becomes a span on all 16 channels; further spans keep their own masks.
  for (std::int64_t d : days) spans_.push_back({d, d + kDay, 0xffff});
  spans_.insert(spans_.end(), options.recordings.begin(), options.recordings.end());
  std::sort(spans_.begin(), spans_.end(),
            [](const RecordingSpan& a, const RecordingSpan& b) { return a.begin < b.begin; });
}

bool RecordingStore::recorded(int channel, std::int64_t second) const {
  // Channels outside 0..15 have no bit in the 16-bit mask, so they hold nothing.
  if (channel < 0 || channel > 15) return false;
  for (const auto& s : spans_)
    if ((s.channelMask >> channel & 1) && second >= s.begin && second < s.end) return true;
  return false;
}

std::optional<std::int64_t> RecordingStore::nearestRecorded(int channel, std::int64_t second,
                                                            int direction) const {
  if (channel < 0 || channel > 15) return std::nullopt;
  std::optional<std::int64_t> best;
  for (const auto& s : spans_) {
    if (!(s.channelMask >> channel & 1)) continue;
    if (second >= s.begin && second < s.end) return second;
    if (direction > 0 && s.begin > second && (!best || s.begin < *best)) best = s.begin;
    // Spans end exclusively, so backwards the candidate is end - 1: span [100, 200) and second 250
    // give 199.
    if (direction < 0 && s.end <= second && (!best || s.end - 1 > *best)) best = s.end - 1;
  }
  return best;
}

bool RecordingStore::anyRecorded(std::int64_t begin, std::int64_t end) const {
  for (const auto& s : spans_)
    if (s.begin < end && begin < s.end) return true;
  return false;
}

std::uint32_t RecordingStore::dayMask(std::int64_t monthTime) const {
  std::time_t t = static_cast<std::time_t>(monthTime);
  std::tm tm{};
  gmtime_r(&t, &tm);
  tm.tm_mday = 1;
  tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
  const std::int64_t first = timegm(&tm);
  std::uint32_t mask = 0;
  // The loop stops at the first day of another month, so February sets 28 or 29 bits.
  for (int i = 0; i < 31; ++i) {
    std::int64_t day = first + i * kDay;
    std::time_t dt = static_cast<std::time_t>(day);
    std::tm dtm{};
    gmtime_r(&dt, &dtm);
    if (dtm.tm_mon != tm.tm_mon) break;
    if (anyRecorded(day, day + kDay)) mask |= 1u << i;
  }
  return mask;
}

std::array<std::uint8_t, RecordingStore::kTimeLineSlots> RecordingStore::timeLine(std::int64_t dayTime) const {
  std::array<std::uint8_t, kTimeLineSlots> line{};
  const std::int64_t day = dayStart(dayTime);
  for (std::size_t i = 0; i < kTimeLineSlots; ++i) {
    // Slot i: [i * 86400 / 750, (i + 1) * 86400 / 750), rounded to whole seconds.
    std::int64_t b = day + static_cast<std::int64_t>(i) * kDay / static_cast<std::int64_t>(kTimeLineSlots);
    // Integer bounds tile the day without gap: slot 0 is [0, 115), slot 1 [115, 230), and slot 4
    // ends at exactly 576.
    std::int64_t e = day + static_cast<std::int64_t>(i + 1) * kDay / static_cast<std::int64_t>(kTimeLineSlots);
    line[i] = anyRecorded(b, e) ? 1 : 0;
  }
  return line;
}

std::pair<std::int64_t, std::int64_t> RecordingStore::dlsWindow(std::int64_t dayTime) const {
  const std::int64_t day = dayStart(dayTime);
  // Reported only when begin is before end and the window overlaps [day, day + 86400).
  if (dlsBegin_ < dlsEnd_ && dlsBegin_ < day + kDay && day < dlsEnd_) return {dlsBegin_, dlsEnd_};
  return {0, 0};
}

}  // namespace vyx::dvrsim
