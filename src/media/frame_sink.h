// What the media path offers a recording sink: each assembled H.264 access
// unit of a channel, with the times it needs to be kept, and the channel's
// RTCP sender reports that map RTP time to the DVR's clock. FrameTaps
// (frame_taps.h) holds one optional sink per channel.
//
// Threads: both calls come from the receive thread of the session that owns
// the channel, one at a time per channel (the tap's slot serialises them).
// An implementation must return quickly and never block on I/O or on
// another thread's long work: the same thread reads every channel's socket.
// It must not throw.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vyx {

struct TappedFrame {
  int channel = 0;                     // 0..15
  const std::uint8_t* data = nullptr;  // access unit, every NAL unit behind 00 00 00 01;
  std::size_t size = 0;                // valid only during the call
  std::uint32_t rtp_timestamp = 0;     // 90 kHz, of the packet that completed the frame
  std::int64_t received_us = 0;        // steady clock: last packet taken off the socket
  bool key = false;                    // holds an IDR slice (NAL type 5)
};

// The three fields of an RTCP sender report that time a stream.
struct SenderReport {
  std::uint32_t ntp_seconds = 0;   // DVR clock, seconds since 1900
  std::uint32_t ntp_fraction = 0;  // 1 / 2^32 s
  std::uint32_t rtp_timestamp = 0; // RTP time of that same moment
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void onFrame(const TappedFrame& frame) = 0;
  virtual void onSenderReport(const SenderReport& report) = 0;
};

}  // namespace vyx
