// A fixed-memory histogram of latencies (microseconds), for the p50 / p99 of a
// whole run without keeping the samples: 16 buckets per power of two, so a
// percentile is exact to within 1/32 of its value (the bucket's middle is
// reported), from 0 up to 2^26 us (67 s; longer ones count in the last
// bucket). 368 counters, whatever the run's length.
//
// Threads: add() by one writer at a time (the thread that renders the
// channel), percentileMicros() and count() by anyone at any time; every
// counter is an atomic, so a reader sees each count whole (a percentile read
// while samples arrive may mix counts of neighbouring moments).
#pragma once
#include <array>
#include <atomic>
#include <cstdint>

namespace vyx {

class LatencyHistogram {
 public:
  static constexpr int kSubBuckets = 16;  // per power of two
  static constexpr int kOctaves = 26;     // up to 2^26 us
  static constexpr int kBuckets = kSubBuckets * (kOctaves - 3);  // the first 16 us are one bucket each

  // Negative latencies (clocks a few microseconds apart) count as 0.
  void add(std::int64_t micros);
  std::uint64_t count() const;
  // The latency that `fraction` (0..1) of the samples do not exceed, as the
  // middle of its bucket; 0 with no samples.
  std::int64_t percentileMicros(double fraction) const;
  void reset();

  // The bucket a latency falls in, and the middle of a bucket (exposed for tests).
  static int bucketOf(std::int64_t micros);
  static std::int64_t middleOf(int bucket);

 private:
  std::array<std::atomic<std::uint32_t>, kBuckets> counts_{};
};

}  // namespace vyx
