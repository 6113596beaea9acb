// The per-channel DVR frame clock: RTP timestamps to DVR microseconds from
// sender reports, through wraps, jumps, late and missing reports.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "record/dvr_frame_clock.h"
#include "record/frame_grid.h"

namespace vyx {
namespace {

constexpr std::int64_t kT0 = 1262304000;  // 2010-01-01 00:00:00 as a DVR time
constexpr std::uint32_t kNtpT0 = static_cast<std::uint32_t>(kT0 + 2208988800);
constexpr std::int64_t kT0us = kT0 * 1000000;

struct Step {
  enum Kind { Report, Frame } kind;
  std::uint32_t a = 0;  // Report: NTP seconds; Frame: RTP time
  std::uint32_t b = 0;  // Report: NTP fraction
  std::uint32_t rtp = 0;  // Report: RTP time
  std::int64_t fallbackOrExpected = 0;  // Frame: expected time (see below)
  bool noValue = false;  // Frame: no time expected
  std::int64_t fallback = 0;
};
Step report(std::uint32_t ntpSec, std::uint32_t frac, std::uint32_t rtp) {
  return {Step::Report, ntpSec, frac, rtp};
}
Step frame(std::uint32_t rtp, std::int64_t expectedUs, std::int64_t fallbackUs = 777) {
  Step s{Step::Frame, rtp};
  s.fallbackOrExpected = expectedUs;
  s.fallback = fallbackUs;
  return s;
}
Step frameWithoutTime(std::uint32_t rtp, std::int64_t fallbackUs) {
  Step s{Step::Frame, rtp};
  s.noValue = true;
  s.fallback = fallbackUs;
  return s;
}

struct ClockCase {
  const char* name;
  std::vector<Step> steps;
  std::uint64_t jumps = 0;
  std::uint64_t refused = 0;
};
void PrintTo(const ClockCase& c, std::ostream* os) {
  *os << c.name;
}

std::int64_t ticks(std::int64_t t) {
  return DvrFrameClock::ticksToMicros(t);
}

class FrameClock : public ::testing::TestWithParam<ClockCase> {};

TEST_P(FrameClock, GivesEachFrameItsDvrTime) {
  const ClockCase& c = GetParam();
  DvrFrameClock clock;
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const Step& s = c.steps[i];
    if (s.kind == Step::Report) {
      clock.onSenderReport(s.a, s.b, s.rtp);
      continue;
    }
    const std::optional<std::int64_t> t = clock.frameTime(s.a, s.fallback);
    if (s.noValue) {
      EXPECT_FALSE(t.has_value()) << "step " << i;
    } else {
      ASSERT_TRUE(t.has_value()) << "step " << i;
      EXPECT_EQ(*t, s.fallbackOrExpected) << "step " << i;
    }
  }
  EXPECT_EQ(clock.jumps(), c.jumps);
  EXPECT_EQ(clock.refusedReports(), c.refused);
}

const std::uint32_t kNearWrap = 0xFFFFF000u;
const std::uint32_t kQuarter = 0x40000000u;  // 2^30 ticks, about 3.3 hours

INSTANTIATE_TEST_SUITE_P(
    Record, FrameClock,
    ::testing::Values(
        ClockCase{"ReportThenFrames",
                  {report(kNtpT0, 0, 1000), frame(1000, kT0us), frame(4000, kT0us + 33333),
                   frame(91000, kT0us + 1000000)}},
        ClockCase{"FractionOfTheSecond", {report(kNtpT0, 0x80000000u, 0), frame(0, kT0us + 500000)}},
        ClockCase{"TimestampWrapsAfterTheReport",
                  {report(kNtpT0, 0, kNearWrap), frame(kNearWrap + 3000, kT0us + 33333),
                   frame(0x00000F00u, kT0us + ticks(0x1F00))}},
        ClockCase{"ReportAfterTheWrap",
                  {report(kNtpT0, 0, kNearWrap), frame(0x00001000u, kT0us + ticks(0x2000)),
                   report(kNtpT0 + 1, 0, 0x00001000u + 90000), frame(0x00001000u + 93000, kT0us + 1033333)}},
        ClockCase{"HoursWithoutAReportAcrossSeveralWraps",
                  {report(kNtpT0, 0, 0), frame(kQuarter, kT0us + ticks(kQuarter)),
                   frame(2 * kQuarter, kT0us + ticks(2LL * kQuarter)),
                   frame(3 * kQuarter, kT0us + ticks(3LL * kQuarter)), frame(0, kT0us + ticks(4LL * kQuarter)),
                   frame(kQuarter, kT0us + ticks(5LL * kQuarter))}},
        ClockCase{"NoReportYetThenTheFirstOne",
                  {frame(5000, 42000000, 42000000), frame(95000, 43000000, 99),
                   report(kNtpT0, 0, 185000), frame(185000, kT0us), frame(188000, kT0us + 33333)}},
        ClockCase{"JumpInTheRecording",
                  {report(kNtpT0, 0, 0), frame(90000, kT0us + 1000000), report(kNtpT0 + 3600, 0, 180000),
                   frame(180000, kT0us + 3600000000), frame(183000, kT0us + 3600033333)},
                  1},
        ClockCase{"DvrClockSetBack",
                  {report(kNtpT0, 0, 0), report(kNtpT0 - 60, 0, 90000), frame(90000, kT0us - 60000000)},
                  1},
        ClockCase{"LateReportMatchingTheFrames",
                  {report(kNtpT0, 0, 0), frame(90000, kT0us + 1000000), frame(93000, kT0us + 1033333),
                   report(kNtpT0, 0x80000000u, 45000), frame(180000, kT0us + 2000000)}},
        ClockCase{"DriftWithinToleranceIsNoJump",
                  {report(kNtpT0, 0, 0), report(kNtpT0 + 1, 0x01000000u, 90000), frame(90000, kT0us + 1003906)}},
        ClockCase{"ReportOfNoTimeIsRefused",
                  {report(0, 0, 1234), frame(1234, 5000000, 5000000)},
                  0,
                  1},
        ClockCase{"TimeBefore1970HasNoValue",
                  {frame(90000, 0, 0), frameWithoutTime(0, 0), frame(180000, 1000000)}},
        ClockCase{"FallbackOutOfRangeIsClamped", {frame(0, 0, -5), frameWithoutTime(0xFFFFFFFFu, 0)}},
        ClockCase{"AfterTheNtpEraWrap",
                  {report(100, 0, 0),
                   frame(0, static_cast<std::int64_t>(static_cast<std::uint32_t>(100u - 2208988800u)) * 1000000)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordFrameClock, ConversionsAreExact) {
  EXPECT_EQ(DvrFrameClock::ticksToMicros(90000), 1000000);
  EXPECT_EQ(DvrFrameClock::ticksToMicros(3000), 33333);
  EXPECT_EQ(DvrFrameClock::ticksToMicros(-90000), -1000000);
  // 2^40 ticks would overflow a plain ticks * 1,000,000.
  EXPECT_EQ(DvrFrameClock::ticksToMicros(std::int64_t{90000} << 40), std::int64_t{1000000} << 40);
  // Fractions go to the nearest microsecond: a fifth of a second written as
  // 2^32 / 5 rounded down is still 200,000 µs, not 199,999 (a frame at a
  // whole second would fall before it).
  EXPECT_EQ(DvrFrameClock::ntpToMicros(kNtpT0, 858993459u), kT0us + 200000);
  EXPECT_EQ(DvrFrameClock::ntpToMicros(kNtpT0, 0x7FFFFFFFu), kT0us + 500000);
  EXPECT_EQ(DvrFrameClock::ntpToMicros(kNtpT0, 0xFFFFFFFFu), kT0us + 1000000);
  EXPECT_EQ(DvrFrameClock::ntpToMicros(static_cast<std::uint32_t>(2208988800u), 0), 0);
}

}  // namespace
}  // namespace vyx

namespace vyx {
namespace {

// The frame grid from RTP steps: the median ignores a late frame and the
// quick one after it, and offsets from a report snap to whole periods.
TEST(FrameGrid, SnapsToThePeriodOfMostSteps) {
  FrameGrid grid;
  EXPECT_EQ(grid.snap(17000), 17000) << "no estimate: nothing moves";
  for (std::int64_t step : {18000, 18010, 17990, 0, -5, 200000, 18000})  // 0, -5 and 2.2 s are no periods
    grid.onStep(step);
  EXPECT_EQ(grid.periodTicks(), 0) << "four steps are too few";
  for (std::int64_t step : {27000, 9000, 18005})  // a frame 100 ms late, then one that catches up
    grid.onStep(step);
  ASSERT_EQ(grid.periodTicks(), 18000);
  struct Case {
    std::int64_t since, snapped;
  };
  for (const Case c : {Case{0, 0}, Case{8999, 0}, Case{9000, 18000}, Case{71000, 72000}, Case{-4, -4}}) {
    SCOPED_TRACE(c.since);
    EXPECT_EQ(grid.snap(c.since), c.snapped);
  }
  // Steps measured a tick short are a whole frame rate's period (5, 30 fps);
  // 7 fps has no whole period in ticks and keeps its median.
  for (const auto& [step, period] : {std::pair{17999, 18000}, std::pair{3001, 3000}, std::pair{12857, 12857}}) {
    FrameGrid g;
    for (std::size_t i = 0; i < FrameGrid::kMinSteps; ++i) g.onStep(step);
    EXPECT_EQ(g.periodTicks(), period) << step;
  }
}

}  // namespace
}  // namespace vyx
