#include "record/frame_queue.h"

#include <cstring>

namespace vyx {

FrameQueue::FrameQueue(std::size_t capacityBytes, std::size_t slots)
    : capacity_(capacityBytes),
      slotCount_(slots == 0 ? 1 : slots),
      ring_(new std::uint8_t[capacityBytes]),
      slots_(new Slot[slots == 0 ? 1 : slots]) {}

std::size_t FrameQueue::placeLocked(std::size_t size) const {
  if (count_ == slotCount_ || size == 0 || size > capacity_) return capacity_;
  if (count_ == 0) return 0;
  const std::size_t tail = slots_[(head_ + slotCount_ - count_) % slotCount_].offset;
  if (writeAt_ > tail) {
    // Used: [tail, writeAt_). Free: after writeAt_, then before tail.
    if (capacity_ - writeAt_ >= size) return writeAt_;
    return size < tail ? 0 : capacity_;
  }
  // Used wraps: [tail, end) and [0, writeAt_). Free: [writeAt_, tail).
  return tail - writeAt_ > size ? writeAt_ : capacity_;
}

bool FrameQueue::push(ByteView bytes, std::int64_t dvrUs, bool key) {
  std::size_t at;
  {
    std::lock_guard lock(mutex_);
    if (dropping_ && !key) {
      drops_.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    at = placeLocked(bytes.size());
    if (at == capacity_) {
      dropping_ = true;
      drops_.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    dropping_ = false;
  }
  // The place is free until this frame is published below: only the
  // consumer frees space, and only this thread takes it.
  std::memcpy(ring_.get() + at, bytes.data(), bytes.size());
  std::lock_guard lock(mutex_);
  Slot& s = slots_[head_];
  s.offset = at;
  s.frame = Frame{ring_.get() + at, bytes.size(), dvrUs, key};
  head_ = (head_ + 1) % slotCount_;
  ++count_;
  writeAt_ = at + bytes.size();
  queuedBytes_.fetch_add(bytes.size(), std::memory_order_relaxed);
  return true;
}

bool FrameQueue::front(Frame& out) const {
  std::lock_guard lock(mutex_);
  if (count_ == 0) return false;
  out = slots_[(head_ + slotCount_ - count_) % slotCount_].frame;
  return true;
}

void FrameQueue::pop() {
  std::lock_guard lock(mutex_);
  if (count_ == 0) return;
  queuedBytes_.fetch_sub(slots_[(head_ + slotCount_ - count_) % slotCount_].frame.size, std::memory_order_relaxed);
  --count_;
  if (count_ == 0) writeAt_ = 0;
}

}  // namespace vyx
