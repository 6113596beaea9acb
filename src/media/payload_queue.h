// Payload queue records: where a receive loop collects the RTP packets of one
// video frame before handing the batch to the depacketizer.
//
// One tPAYLOAD_MGR per channel lives in the session state (m_buffer_mgr[16]).
// Only the channel's receive thread touches it: the receive loop fills the
// queue, the depacketizer reads it synchronously on the same thread, so the
// records carry no lock. Blocks of 65,536 bytes are obtained the first time a
// slot is used and reused for the whole session; reset() (session start)
// releases them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/byte_order.h"

namespace vyx {

// A block holds the largest interleaved frame (16-bit length) whole.
inline constexpr std::size_t kPayloadBlockSize = 65536;
// Slots per queue; a frame that would need the 500th packet is dropped by the
// receive loop, so at most 499 are ever handed over.
inline constexpr int kPayloadQueueSlots = 500;
inline constexpr int kMaxPacketsPerFrame = kPayloadQueueSlots - 1;

// One queued RTP packet.
struct tPAYLOAD_BUFFER {
  std::uint32_t size = 0;           // bytes stored, the 12-byte RTP header included
  std::uint8_t* payload = nullptr;  // the slot's block; null until first use
};

// The packets of one frame.
struct tPAYLOAD_QUEUE {
  std::int32_t time_stamp = 0;     // ms since the previous frame (RTP timestamps / 90)
  std::int32_t payload_count = 0;  // packets in the frame
  std::int32_t usable = 0;         // busy flag: a completed frame is dropped while it is 1
  tPAYLOAD_BUFFER payload_buffer[kPayloadQueueSlots];
  // Steady-clock microseconds at which the last packet was taken off the
  // socket; travels with the frame to the picture (FrameTimes::received_us).
  std::int64_t received_us = 0;

  tPAYLOAD_QUEUE() = default;
  tPAYLOAD_QUEUE(const tPAYLOAD_QUEUE&) = delete;
  tPAYLOAD_QUEUE& operator=(const tPAYLOAD_QUEUE&) = delete;

  // Copies one whole RTP packet into slot `slot` (0..499), obtaining the
  // slot's block on first use, and sets the slot's size. False when the slot
  // is out of range, the packet is longer than a block or no block could be
  // obtained; the slot is then left as it was.
  bool putPacket(int slot, ByteView packet);

  // Zeroes the queue and releases every block (session start).
  void reset();

 private:
  std::unique_ptr<std::uint8_t[]> blocks_[kPayloadQueueSlots];
};

// Per channel: a single queue, always at display_pos 0.
struct tPAYLOAD_MGR {
  std::int32_t display_pos = 0;
  tPAYLOAD_QUEUE payload_queue[1];

  tPAYLOAD_QUEUE& current() { return payload_queue[0]; }
  void reset() {
    display_pos = 0;
    payload_queue[0].reset();
  }
};

}  // namespace vyx
