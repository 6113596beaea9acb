// Per-channel counters of the media path. Each stage counts what it drops, so
// a late or frozen pane can be traced to the network (depacketizer, receive
// loop), the stream buffer, the decoder or the render step. Every field is an
// atomic written by the stage's own thread and read by anyone (probe, bench,
// tests) at any time.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>

#include "media/latency_histogram.h"

namespace vyx {

struct ChannelStats {
  using Counter = std::atomic<std::uint64_t>;
  // Network side (receive thread): frames the depacketizer stored, and frames
  // it dropped (broken fragmentation, malformed packets, aggregation size
  // errors, frames larger than the assembly buffer). The receive loop adds its
  // own drops (sequence gaps, 500-packet frames) to network_drops.
  Counter frames_assembled{0};
  Counter network_drops{0};
  // Receive thread, no fault of the network: RTP packets and units skipped
  // while the channel waits for its next sequence parameter set (at the
  // start of a stream, after a loss), and units a batch left without a
  // slice after them.
  Counter sync_drops{0};
  // Bytes of the frames stored in the stream buffer (the stream's rate).
  Counter bytes_received{0};
  // Stream buffer: frames lost to an overflow reset, frames discarded while
  // waiting for a key frame, frames longer than the reader's buffer.
  Counter overflow_drops{0};
  Counter keyframe_wait_drops{0};
  Counter oversize_reads{0};
  // Decoder thread: pictures decoded, packets the decoder rejected, input
  // dropped while the decoder waits for a key frame after a reopen, reopens,
  // pictures of a size outside the supported table, conversion contexts made,
  // pictures converted into the output picture.
  Counter frames_decoded{0};
  Counter decoder_errors{0};
  Counter decoder_keyframe_drops{0};
  Counter decoder_reopens{0};
  Counter unsupported_size{0};
  Counter conversion_contexts{0};
  Counter pictures_converted{0};
  // Decode step catching up on a channel that fell behind: frames taken out
  // and not decoded (older than the newest queued key frame, non-reference
  // frames, the rest of a group of pictures), and pictures decoded without
  // being converted (a newer frame was already waiting).
  Counter late_drops{0};
  Counter late_not_shown{0};
  // Size of the last converted picture (0 before the first).
  std::atomic<int> picture_width{0};
  std::atomic<int> picture_height{0};
  // Render step: pictures handed to the view, and redraws put off because
  // every pooled picture was still held by the view.
  Counter pictures_rendered{0};
  Counter render_pool_busy{0};
  // Receipt (last RTP packet) to hand-off to the view, of every picture
  // rendered with a receipt stamp.
  LatencyHistogram latency;
  // Frozen-picture watchdog: the channel is flagged now (no new picture for
  // the watchdog's time while it should stream), and how often it was.
  std::atomic<bool> frozen{false};
  Counter frozen_count{0};

  void reset() {
    for (Counter* c :
         {&frames_assembled, &network_drops, &sync_drops, &overflow_drops, &keyframe_wait_drops, &oversize_reads,
          &frames_decoded, &decoder_errors, &decoder_keyframe_drops, &decoder_reopens, &unsupported_size,
          &conversion_contexts, &pictures_converted, &pictures_rendered, &render_pool_busy, &bytes_received,
          &late_drops, &late_not_shown, &frozen_count})
      c->store(0, std::memory_order_relaxed);
    picture_width.store(0, std::memory_order_relaxed);
    picture_height.store(0, std::memory_order_relaxed);
    frozen.store(false, std::memory_order_relaxed);
    latency.reset();
  }
};

inline constexpr int kMaxChannels = 16;

struct MediaStats {
  std::array<ChannelStats, kMaxChannels> ch;
  void reset() {
    for (ChannelStats& c : ch) c.reset();
  }
};

}  // namespace vyx
