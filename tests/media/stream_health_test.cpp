// The figures a pane's stream health shows: the fixed-memory latency
// histogram's percentiles, the once-a-second snapshot's rates and totals,
// and the frozen-picture watchdog, all on test clocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "media/frozen_watchdog.h"
#include "media/latency_histogram.h"
#include "media/stream_health.h"

namespace vyx {
namespace {

TEST(MediaLatencyHistogram, PercentilesWithinABucketOfTheTruth) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> samples;
    double fraction;
    std::int64_t expect;  // the true percentile
  };
  std::vector<std::int64_t> ramp;  // 1 ms .. 1000 ms
  for (int ms = 1; ms <= 1000; ++ms) ramp.push_back(ms * 1000);
  std::vector<std::int64_t> tail(990, 20000);  // 99 % at 20 ms, 1 % at 1.2 s
  tail.insert(tail.end(), 10, 1200000);
  const std::vector<Case> cases = {
      {"ramp p50", ramp, 0.50, 500000},
      {"ramp p99", ramp, 0.99, 990000},
      {"tail p99 is still the bulk", tail, 0.99, 20000},
      {"tail p99.5 is the tail", tail, 0.995, 1200000},
      {"small values exact", {3, 3, 7}, 0.5, 3},
      {"negative counts as 0", {-40, -40, 5}, 0.5, 0},
      {"beyond 67 s lands in the last bucket", {std::int64_t{1} << 40}, 1.0,
       LatencyHistogram::middleOf(LatencyHistogram::kBuckets - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LatencyHistogram h;
    for (std::int64_t v : c.samples) h.add(v);
    EXPECT_EQ(h.count(), c.samples.size());
    const std::int64_t got = h.percentileMicros(c.fraction);
    EXPECT_LE(std::abs(got - c.expect), c.expect / 32 + 1) << got;
  }
  LatencyHistogram empty;
  EXPECT_EQ(empty.percentileMicros(0.99), 0);
}

TEST(MediaStreamHealth, RatesOverTheSampledSpanAndTotalsSoFar) {
  MediaStats stats;
  std::int64_t now = 5000000;
  StreamHealth health(stats, [&] { return now; });
  ChannelStats& s = stats.ch[3];
  // Two seconds of a 25 fps stream of 2 Mbit/s, 24 pictures/s shown.
  s.frames_assembled = 50;
  s.pictures_rendered = 48;
  s.bytes_received = 500000;
  s.picture_width = 704;
  s.picture_height = 480;
  s.network_drops = 2;
  s.overflow_drops = 3;
  s.keyframe_wait_drops = 4;
  s.oversize_reads = 1;
  s.late_drops = 7;
  s.decoder_errors = 5;
  s.frozen = true;
  s.frozen_count = 2;
  for (int i = 0; i < 99; ++i) s.latency.add(40000);
  s.latency.add(900000);
  now += 2000000;
  StreamHealthSnapshot snap = health.sample();
  EXPECT_DOUBLE_EQ(snap.seconds, 2.0);
  const ChannelHealth& h = snap.ch[3];
  EXPECT_DOUBLE_EQ(h.receivedPerSecond, 25.0);
  EXPECT_DOUBLE_EQ(h.shownPerSecond, 24.0);
  EXPECT_DOUBLE_EQ(h.kbps, 2000.0);
  EXPECT_EQ(h.width, 704);
  EXPECT_EQ(h.height, 480);
  EXPECT_NEAR(h.latencyP50Ms, 40.0, 40.0 / 32);
  EXPECT_NEAR(h.latencyP99Ms, 40.0, 40.0 / 32) << "one slow picture in a hundred is not the 99th percentile";
  EXPECT_EQ(h.networkDrops, 2u);
  EXPECT_EQ(h.bufferDrops, 8u);
  EXPECT_EQ(h.lateDrops, 7u);
  EXPECT_EQ(h.decoderErrors, 5u);
  EXPECT_TRUE(h.frozen);
  EXPECT_EQ(h.frozenCount, 2u);
  EXPECT_EQ(snap.ch[0].shownPerSecond, 0.0) << "channels are apart";

  // The next second counts only what came since; a reset counts from 0.
  s.frames_assembled = 80;
  s.pictures_rendered = 10;
  now += 1000000;
  snap = health.sample();
  EXPECT_DOUBLE_EQ(snap.ch[3].receivedPerSecond, 30.0);
  EXPECT_DOUBLE_EQ(snap.ch[3].shownPerSecond, 10.0);
  EXPECT_DOUBLE_EQ(snap.ch[3].kbps, 0.0);
}

class MediaFrozenWatchdog : public ::testing::Test {
 protected:
  MediaFrozenWatchdog() : watchdog(stats, [this] { return now; }) {
    watchdog.setOnChange([this](int ch, bool frozen) { changes.push_back({ch, frozen}); });
  }
  // Advances the clock to `ms` and lets the watchdog look.
  void at(std::int64_t ms) {
    now = ms * 1000;
    watchdog.check();
  }
  void picture(int ch) { stats.ch[static_cast<std::size_t>(ch)].pictures_converted.fetch_add(1); }

  struct Change {
    int ch;
    bool frozen;
    bool operator==(const Change&) const = default;
  };
  MediaStats stats;
  std::int64_t now = 0;
  FrozenWatchdog watchdog;
  std::vector<Change> changes;
};

TEST_F(MediaFrozenWatchdog, FlagsAChannelWithoutANewPictureFor3SecondsAndClearsOnTheNext) {
  now = 2000000;
  watchdog.armChannels(2);  // channels 0 and 1 should stream from 2 s; 2 is not armed
  picture(0);
  at(3000);  // channel 0's last new picture
  at(4900);
  EXPECT_TRUE(changes.empty()) << "channel 1 at 2.9 s since its arming";
  at(5000);
  EXPECT_EQ(changes, (std::vector<Change>{{1, true}}));
  at(5500);
  EXPECT_EQ(changes.size(), 1u) << "channel 0 at 2.5 s since a picture seen at 3 s";
  at(6000);
  EXPECT_EQ(changes.back(), (Change{0, true}));
  EXPECT_TRUE(stats.ch[0].frozen.load());
  EXPECT_EQ(stats.ch[0].frozen_count.load(), 1u);
  EXPECT_FALSE(stats.ch[2].frozen.load());

  // Pictures come back on channel 0: cleared; a new silence counts again.
  picture(0);
  at(6100);
  EXPECT_EQ(changes.back(), (Change{0, false}));
  EXPECT_FALSE(stats.ch[0].frozen.load());
  at(9000);
  EXPECT_EQ(changes.back(), (Change{0, false}));
  at(9100);
  EXPECT_EQ(changes.back(), (Change{0, true}));
  EXPECT_EQ(stats.ch[0].frozen_count.load(), 2u);

  // A channel whose video is stopped on purpose is cleared and left alone
  // until it is armed again, with a fresh 3 s.
  watchdog.disarm(1);
  EXPECT_EQ(changes.back(), (Change{1, false}));
  const std::size_t seen = changes.size();
  at(20000);
  watchdog.arm(1);
  at(22900);
  EXPECT_EQ(changes.size(), seen);
  at(23000);
  EXPECT_EQ(changes.back(), (Change{1, true}));
  EXPECT_EQ(stats.ch[1].frozen_count.load(), 2u);

  // Armed at a session start, a channel's time starts with its first picture.
  watchdog.armChannels(4, true);  // 0 and 1 are armed already: unchanged
  at(30000);
  EXPECT_FALSE(stats.ch[3].frozen.load()) << "no picture yet";
  picture(3);
  at(31000);
  at(33900);
  EXPECT_FALSE(stats.ch[3].frozen.load());
  at(34000);
  EXPECT_TRUE(stats.ch[3].frozen.load());
  watchdog.disarmAll();
  EXPECT_FALSE(stats.ch[0].frozen.load());
  EXPECT_FALSE(stats.ch[1].frozen.load());
}

}  // namespace
}  // namespace vyx
