/*
 * Maps each latency to one of a fixed set of buckets and counts samples per bucket in relaxed
 * atomics. percentileMicros copies every count once, then walks the copy in bucket order until the
 * running count reaches the requested rank. It reports that bucket's middle, so the result has the
 * resolution of one bucket.
 */
#include "media/latency_histogram.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vyx {

// Buckets 0..15 hold 0..15 us one each; from there each power of two
// [2^k, 2^(k+1)) (k >= 4) is cut into 16 equal parts.
int LatencyHistogram::bucketOf(std::int64_t micros) {
  if (micros < kSubBuckets) return micros < 0 ? 0 : static_cast<int>(micros);
  const auto v = static_cast<std::uint64_t>(micros);
  const int k = std::bit_width(v) - 1;  // 2^k <= v < 2^(k+1), k >= 4
  if (k >= kOctaves) return kBuckets - 1;
  // Example: 100 us has k = 6, and the four bits below the top one give sub 9, so it lands in
  // bucket 16 x 3 + 9 = 57, which covers 100 to 103.
  const int sub = static_cast<int>((v >> (k - 4)) & (kSubBuckets - 1));
  return kSubBuckets * (k - 3) + sub;
}

std::int64_t LatencyHistogram::middleOf(int bucket) {
  if (bucket < kSubBuckets) return bucket;
  const int k = bucket / kSubBuckets + 3;
  const int sub = bucket % kSubBuckets;
  const std::int64_t width = std::int64_t{1} << (k - 4);
  // Example: middleOf(57) is 64 + 9 x 4 + 2 = 102.
  return (std::int64_t{1} << k) + sub * width + width / 2;
}

void LatencyHistogram::add(std::int64_t micros) {
  counts_[static_cast<std::size_t>(bucketOf(micros))].fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t LatencyHistogram::count() const {
  std::uint64_t n = 0;
  for (const auto& c : counts_) n += c.load(std::memory_order_relaxed);
  return n;
}

std::int64_t LatencyHistogram::percentileMicros(double fraction) const {
  std::array<std::uint64_t, kBuckets> snap{};
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < snap.size(); ++i) total += snap[i] = counts_[i].load(std::memory_order_relaxed);
  if (total == 0) return 0;
  // The smallest bucket whose running count reaches ceil(fraction * total).
  const double f = fraction < 0 ? 0 : fraction > 1 ? 1 : fraction;
  // Fraction 0 still asks for the first sample; 10 samples at 0.5 need rank 5.
  const auto rank = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::ceil(f * static_cast<double>(total))));
  std::uint64_t seen = 0;
  for (std::size_t i = 0; i < snap.size(); ++i) {
    seen += snap[i];
    if (seen >= rank) return middleOf(static_cast<int>(i));
  }
  return middleOf(kBuckets - 1);
}

void LatencyHistogram::reset() {
  for (auto& c : counts_) c.store(0, std::memory_order_relaxed);
}

}  // namespace vyx
