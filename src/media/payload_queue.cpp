/*
 * Fills and clears the per-frame packet slots; a slot's block is allocated with nothrow new on
 * first use, so allocation failure returns false rather than throwing.
 */
#include "media/payload_queue.h"

#include <cstring>
#include <new>

namespace vyx {

bool tPAYLOAD_QUEUE::putPacket(int slot, ByteView packet) {
  if (slot < 0 || slot >= kPayloadQueueSlots || packet.size() > kPayloadBlockSize) return false;
  if (!blocks_[slot]) {
    blocks_[slot].reset(new (std::nothrow) std::uint8_t[kPayloadBlockSize]);
    if (!blocks_[slot]) return false;
  }
  // An empty packet skips the copy but still gets the slot's block pointer and a size of 0.
  if (packet.size() > 0) std::memcpy(blocks_[slot].get(), packet.data(), packet.size());
  payload_buffer[slot].payload = blocks_[slot].get();
  payload_buffer[slot].size = static_cast<std::uint32_t>(packet.size());
  return true;
}

void tPAYLOAD_QUEUE::reset() {
  time_stamp = 0;
  payload_count = 0;
  usable = 0;
  received_us = 0;
  for (int i = 0; i < kPayloadQueueSlots; ++i) {
    payload_buffer[i] = tPAYLOAD_BUFFER{};
    blocks_[i].reset();
  }
}

}  // namespace vyx
