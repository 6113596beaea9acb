/*
 * Turns the session's cumulative per-channel counters into per-second rates. The constructor
 * records every channel's counters and the clock. Each sample() takes the growth of frames,
 * pictures and bytes since the previous call and divides it by the elapsed seconds. It copies
 * totals, picture size, latency percentiles and the frozen flag as they stand. The baselines and
 * the last time live in this object, so successive samples cover back-to-back spans.
 */
#include "media/stream_health.h"

namespace vyx {
namespace {

std::uint64_t load(const ChannelStats::Counter& c) {
  return c.load(std::memory_order_relaxed);
}

// Growth of a counter since `before`, which it replaces; from 0 when the
// counter went back.
std::uint64_t grown(std::uint64_t now, std::uint64_t& before) {
  // For example, with before at 500 and now at 120 after a reset, the growth is 120 rather than a
  // wrapped unsigned difference.
  const std::uint64_t d = now >= before ? now - before : now;
  before = now;
  return d;
}

}  // namespace

StreamHealth::StreamHealth(const MediaStats& stats, std::function<std::int64_t()> nowMicros)
    : stats_(stats), now_(std::move(nowMicros)), last_(now_()) {
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    const ChannelStats& s = stats_.ch[static_cast<std::size_t>(ch)];
    seen_[static_cast<std::size_t>(ch)] = {load(s.frames_assembled), load(s.pictures_rendered),
                                           load(s.bytes_received)};
  }
}

StreamHealthSnapshot StreamHealth::sample() {
  const std::int64_t now = now_();
  StreamHealthSnapshot snap;
  snap.seconds = static_cast<double>(now - last_) / 1e6;
  last_ = now;
  // A zero or negative span gives rates of 0 instead of a division by zero.
  const double per = snap.seconds > 0 ? 1.0 / snap.seconds : 0.0;
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    const auto i = static_cast<std::size_t>(ch);
    const ChannelStats& s = stats_.ch[i];
    Seen& seen = seen_[i];
    ChannelHealth& h = snap.ch[i];
    h.receivedPerSecond = static_cast<double>(grown(load(s.frames_assembled), seen.received)) * per;
    h.shownPerSecond = static_cast<double>(grown(load(s.pictures_rendered), seen.shown)) * per;
    // Bytes become kilobits. For example, 250000 bytes over 2 s give 250000 × 8 / 1000 × 0.5 =
    // 1000 kbit/s.
    h.kbps = static_cast<double>(grown(load(s.bytes_received), seen.bytes)) * 8.0 / 1000.0 * per;
    h.width = s.picture_width.load(std::memory_order_relaxed);
    h.height = s.picture_height.load(std::memory_order_relaxed);
    h.latencyP50Ms = static_cast<double>(s.latency.percentileMicros(0.50)) / 1000.0;
    h.latencyP99Ms = static_cast<double>(s.latency.percentileMicros(0.99)) / 1000.0;
    h.networkDrops = load(s.network_drops);
    // The stream-buffer drop figure is the sum of three separate counters: overflow, key-frame
    // wait and oversize reads.
    h.bufferDrops = load(s.overflow_drops) + load(s.keyframe_wait_drops) + load(s.oversize_reads);
    h.lateDrops = load(s.late_drops);
    h.decoderErrors = load(s.decoder_errors);
    h.frozen = s.frozen.load(std::memory_order_relaxed);
    h.frozenCount = load(s.frozen_count);
  }
  return snap;
}

}  // namespace vyx
