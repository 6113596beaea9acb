// One optional FrameSink per channel, between the media path and whatever
// keeps the video (a recorder). With no sink set, offering a frame costs one
// atomic load and nothing else.
//
// Threads:
//  - setSink() may be called from any thread at any time (before, during or
//    after a session). It takes the channel's slot lock, so once it returns
//    the previous sink is not being called and never will be again: the
//    caller may destroy it. A sink must not call setSink() from its own
//    callbacks.
//  - offerFrame() and offerSenderReport() run on the receive thread (the
//    depacketizer offers frames; a receive loop offers sender reports). With
//    a sink set they hold the slot lock for the duration of the call, which
//    the sink keeps short (frame_sink.h).
#pragma once
#include <array>
#include <atomic>
#include <mutex>

#include "common/byte_order.h"
#include "media/frame_sink.h"
#include "media/media_stats.h"

namespace vyx {

class FrameTaps {
 public:
  // nullptr removes the channel's sink. A channel outside 0..15 is ignored.
  void setSink(int channel, FrameSink* sink);
  bool hasSink(int channel) const;

  void offerFrame(const TappedFrame& frame);
  // `rtcp`: one RTCP packet from its first header byte. Anything but a
  // sender report (packet type 200) with its 20 bytes of header and sender
  // info is ignored.
  void offerSenderReport(int channel, ByteView rtcp);

 private:
  struct Slot {
    std::atomic<bool> armed{false};  // sink != nullptr, readable without the lock
    std::mutex mutex;                // guards sink and every call into it
    FrameSink* sink = nullptr;
  };
  std::array<Slot, kMaxChannels> slots_;
};

}  // namespace vyx
