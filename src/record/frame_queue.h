// A bounded queue of access units between the receive thread (one
// producer) and a recorder's writer thread (one consumer). Bytes live in
// one ring allocated up front, so the queue's memory is fixed and steady
// recording allocates nothing.
//
// Drop policy ("drop newest, up to the next key frame"): a frame that does
// not fit (ring bytes or slots) is dropped, and so is every frame after it
// until a key frame that fits: frames already queued stay, and the file
// goes on decodable at the next key frame instead of showing pictures that
// refer to a lost one. Every dropped frame is counted.
//
// Threads: push() on the producer, front()/pop() on the consumer. The lock
// is held only to publish or retire a frame, never while bytes are copied
// (a frame's bytes are never touched by the producer between its push and
// its pop), so the producer waits at most for a few field updates.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "common/byte_order.h"

namespace vyx {

class FrameQueue {
 public:
  struct Frame {
    const std::uint8_t* data = nullptr;  // valid until pop()
    std::size_t size = 0;
    std::int64_t dvrUs = 0;
    bool key = false;
  };

  explicit FrameQueue(std::size_t capacityBytes, std::size_t slots = 1024);

  // False when the frame was dropped (see the policy above).
  bool push(ByteView bytes, std::int64_t dvrUs, bool key);
  // The oldest frame, without removing it; false when empty.
  bool front(Frame& out) const;
  void pop();

  std::uint64_t drops() const { return drops_.load(std::memory_order_relaxed); }
  // Bytes of the frames queued now (any thread; a moment's value).
  std::size_t queuedBytes() const { return queuedBytes_.load(std::memory_order_relaxed); }
  std::size_t capacity() const { return capacity_; }

 private:
  struct Slot {
    std::size_t offset = 0;
    Frame frame;
  };
  // Where a frame of `size` bytes can go, or capacity_ when nowhere.
  std::size_t placeLocked(std::size_t size) const;

  const std::size_t capacity_;
  const std::size_t slotCount_;
  std::unique_ptr<std::uint8_t[]> ring_;
  std::unique_ptr<Slot[]> slots_;
  mutable std::mutex mutex_;  // guards the fields below
  std::size_t head_ = 0;      // next slot to fill
  std::size_t count_ = 0;     // slots in use
  std::size_t writeAt_ = 0;   // ring offset after the newest frame
  bool dropping_ = false;     // producer only: dropping up to the next key frame
  std::atomic<std::uint64_t> drops_{0};
  std::atomic<std::size_t> queuedBytes_{0};
};

}  // namespace vyx
