// What the simulated DVR has recorded: per channel, the recorded seconds of
// its wall clock, built from the options (whole recorded days, further
// spans) and the daylight-saving window. Answers the calendar commands
// (day mask of a month, time line and daylight-saving window of a day) and
// tells the playback where recordings continue.
//
// Immutable after construction: callable from every thread.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "options.h"

namespace vyx::dvrsim {

class RecordingStore {
 public:
  static constexpr std::int64_t kDay = 86400;
  // The time line of a day: 750 slots of 115.2 s each (86,400 / 750).
  static constexpr std::size_t kTimeLineSlots = 750;

  // nowSeconds: the DVR clock at start (its day and the two before it are
  // the default recorded days).
  RecordingStore(const DvrSimOptions& options, std::int64_t nowSeconds);

  // Whether the channel holds a recording of this second.
  bool recorded(int channel, std::int64_t second) const;

  // The first recorded second of the channel at or after `second`
  // (direction > 0), or at or before it (direction < 0); nullopt: none.
  std::optional<std::int64_t> nearestRecorded(int channel, std::int64_t second, int direction) const;

  // Day mask of the month that holds `monthTime` (UTC): bit i set when day
  // i + 1 holds a recording of any channel.
  std::uint32_t dayMask(std::int64_t monthTime) const;

  // Time line of the day that holds `dayTime`: byte i is 1 when any channel
  // recorded within slot i, else 0.
  std::array<std::uint8_t, kTimeLineSlots> timeLine(std::int64_t dayTime) const;

  // The daylight-saving window when it touches the day of `dayTime`, else 0, 0.
  std::pair<std::int64_t, std::int64_t> dlsWindow(std::int64_t dayTime) const;

  const std::vector<RecordingSpan>& spans() const { return spans_; }

 private:
  // Whether any channel recorded within [begin, end).
  bool anyRecorded(std::int64_t begin, std::int64_t end) const;

  std::vector<RecordingSpan> spans_;  // sorted by begin
  std::int64_t dlsBegin_ = 0, dlsEnd_ = 0;
};

// 00:00 (UTC) of the day that holds t.
std::int64_t dayStart(std::int64_t t);

}  // namespace vyx::dvrsim
