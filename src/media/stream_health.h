// The stream health of a panel's channels, the figures the window's Stream
// Info overlay and the probe's report show: per channel, pictures per second
// received and shown, kbit/s, picture size, latency from receipt to the pane
// (p50 / p99 over the run), drops (network, stream buffer, catching up),
// decoder errors and the frozen-picture watchdog's flag and count.
//
// StreamHealthSnapshot is plain data, Qt-free, copied out for the reader.
// StreamHealth reads a session's MediaStats (which any thread may read) and
// turns the counters into rates over the time since its previous sample: its
// owner calls sample() once a second, on one thread (the panel's timer, the
// probe's loop); it is not locked.
#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "media/media_clock.h"
#include "media/media_stats.h"

namespace vyx {

struct ChannelHealth {
  double receivedPerSecond = 0;  // frames stored in the stream buffer
  double shownPerSecond = 0;     // pictures handed to the pane
  double kbps = 0;               // kbit/s of the frames stored
  int width = 0, height = 0;     // of the last converted picture; 0 before it
  // Receipt (last RTP packet of the frame) to the pane, over every picture
  // so far; 0 before the first.
  double latencyP50Ms = 0, latencyP99Ms = 0;
  // Totals so far.
  std::uint64_t networkDrops = 0;   // frames lost on the way (depacketizer, receive loop)
  std::uint64_t bufferDrops = 0;    // stream buffer: overflow, key-frame wait, oversize
  std::uint64_t lateDrops = 0;      // left out to catch up on a late channel
  std::uint64_t decoderErrors = 0;  // frames the decoder rejected
  bool frozen = false;              // no new picture while the channel should stream
  std::uint64_t frozenCount = 0;
};

struct StreamHealthSnapshot {
  double seconds = 0;  // the span the rates were measured over
  std::array<ChannelHealth, kMaxChannels> ch;
};

class StreamHealth {
 public:
  // `stats` must outlive this object. `nowMicros` is the steady clock (tests
  // give their own).
  explicit StreamHealth(const MediaStats& stats, std::function<std::int64_t()> nowMicros = steadyMicros);

  // The figures now; the rates cover the time since the previous sample (or
  // construction). Counters that went back (a reset) count from 0.
  StreamHealthSnapshot sample();

 private:
  struct Seen {
    std::uint64_t received = 0, shown = 0, bytes = 0;
  };
  const MediaStats& stats_;
  std::function<std::int64_t()> now_;
  std::int64_t last_;
  std::array<Seen, kMaxChannels> seen_{};
};

}  // namespace vyx
