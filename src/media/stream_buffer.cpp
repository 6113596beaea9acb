/*
 * Keeps a channel's frame queue in one flat byte buffer, allocated on the first store, as records
 * of a 16-byte little-endian descriptor followed by the frame bytes. After every read the
 * remaining records move down, so begin is 0 between calls. Beside the bytes, a ring of stamps
 * keyed by a running serial carries each frame's times and key flag: writeSerial_ numbers stores,
 * readSerial_ numbers reads, and a read finds its stamp by matching serials. Overflow, a record
 * that does not add up, and reset() all go through dropAllLocked(), which also makes reads discard
 * frames until getCodecType() reports a key frame.
 */
#include "media/stream_buffer.h"

#include <cstring>
#include <new>

#include "common/byte_order.h"
#include "common/log.h"
#include "media/codec_type.h"
#include "media/frame_kind.h"

namespace vyx {
namespace {

void encodeHead(std::uint8_t* p, const _STREAM_MGR& d) {
  putLe32(p, static_cast<std::uint32_t>(d.reserved));
  putLe32(p + 4, static_cast<std::uint32_t>(d.length));
  putLe32(p + 8, static_cast<std::uint32_t>(d.channel));
  putLe32(p + 12, 0);  // data: writers store a null pointer
}

}  // namespace

void StreamBuffer::setVideoData(const _STREAM_MGR& desc, const std::uint8_t* bytes, const FrameTimes& times) {
  // A negative length, or a non-empty frame with no bytes, is ignored without counting or waking
  // the reader.
  if (desc.length < 0 || (desc.length > 0 && !bytes)) return;
  // Read before the lock: the unit headers in front of the first slice.
  const bool key = frameKind(ByteView(bytes, static_cast<std::size_t>(desc.length))).key;
  {
    std::lock_guard lock(mutex_);
    if (!buffer) {
      buffer.reset(new (std::nothrow) std::uint8_t[kStreamStorageSize]);
      if (!buffer) return;
      begin = end = 0;
    }
    const std::size_t record = kStreamRecordHead + static_cast<std::size_t>(desc.length);
    // Written as the headroom behind end so the sum cannot overflow: with end 786,000 there are
    // 262,832 bytes free, so a 262,817-byte frame (record 262,833) is refused.
    if (record > kStreamStorageSize - static_cast<std::size_t>(end)) {
      // The record does not fit behind what is stored: reset without storing.
      if (stats_) stats_->overflow_drops.fetch_add(records_ + 1, std::memory_order_relaxed);
      dropAllLocked();
      return;
    }
    encodeHead(buffer.get() + end, desc);
    if (desc.length > 0)
      std::memcpy(buffer.get() + end + kStreamRecordHead, bytes, static_cast<std::size_t>(desc.length));
    end += static_cast<std::int32_t>(record);
    ++records_;
    if (stats_) stats_->bytes_received.fetch_add(static_cast<std::uint64_t>(desc.length), std::memory_order_relaxed);
    const std::uint64_t serial = writeSerial_++;
    // With 1024 stamps pending the record is still stored, but without a stamp; its read then
    // returns zero times.
    if (stampCount_ < kStampRing) {
      stamps_[(stampHead_ + stampCount_) % kStampRing] = Stamp{serial, times, key};
      ++stampCount_;
    }
    // E.g. an end of 786,700 after this store exceeds 786,624 and drops every record, the new one
    // included.
    if (static_cast<std::size_t>(end) > kStreamResetThreshold) {
      if (stats_) stats_->overflow_drops.fetch_add(records_, std::memory_order_relaxed);
      dropAllLocked();
      return;
    }
  }
  // Only a kept store wakes the reader; every drop path returns before this.
  stored_.notify();
}

void StreamBuffer::dropAllLocked() {
  begin = end = 0;
  records_ = 0;
  m_bIFrame = 1;
  stampHead_ = stampCount_ = 0;
  // Setting readSerial_ to writeSerial_ keeps the serials of the next stores aligned with the next
  // reads.
  readSerial_ = writeSerial_;
}

int StreamBuffer::getVideoData(_STREAM_MGR& desc, std::uint8_t* dest, std::size_t destCapacity,
                               FrameTimes* times) {
  std::lock_guard lock(mutex_);
  return readLocked(desc, dest, destCapacity, times);
}

int StreamBuffer::waitVideoData(_STREAM_MGR& desc, std::uint8_t* dest, std::size_t destCapacity,
                                FrameTimes* times, std::chrono::milliseconds timeout, const CancelToken* stop) {
  stored_.waitUntil(
      [&] {
        // The stop token is checked first, so a cancelled token ends the wait on the next wake()
        // without taking mutex_.
        if (stop && stop->isCancelled()) return true;
        std::lock_guard lock(mutex_);
        return buffer && end > begin;
      },
      std::chrono::steady_clock::now() + timeout);
  return getVideoData(desc, dest, destCapacity, times);
}

int StreamBuffer::readLocked(_STREAM_MGR& desc, std::uint8_t* dest, std::size_t destCapacity,
                             FrameTimes* times) {
  if (!buffer || end <= begin) return -1;
  const std::size_t avail = static_cast<std::size_t>(end - begin);
  ByteView head(buffer.get() + begin, avail);
  const std::int32_t length = head.sle32(4);
  // length is checked against the bytes actually in use, so neither the copy nor the memmove below
  // can run past end.
  if (!head.has(0, kStreamRecordHead) || length < 0 ||
      static_cast<std::size_t>(length) > avail - kStreamRecordHead) {
    // Only our own stores write here; a record that does not add up means the
    // queue cannot be trusted any more.
    dropAllLocked();
    return -1;
  }
  const std::size_t len = static_cast<std::size_t>(length);
  // A frame that does not fit is still consumed below, so one oversized frame cannot block the
  // queue.
  const bool fits = dest && len <= destCapacity;
  if (fits) {
    desc.reserved = head.sle32(0);
    desc.length = length;
    desc.channel = head.sle32(8);
    desc.data = nullptr;
    if (len > 0) std::memcpy(dest, buffer.get() + begin + kStreamRecordHead, len);
  }

  // Stamps of this record, if they were kept.
  const std::uint64_t serial = readSerial_++;
  FrameTimes stamp{};
  // Pops every stamp up to this serial and keeps the matching one; reading serial 7 with pending
  // stamps 9 and 10 pops nothing and yields zero times.
  while (stampCount_ > 0 && stamps_[stampHead_].serial <= serial) {
    if (stamps_[stampHead_].serial == serial) stamp = stamps_[stampHead_].times;
    stampHead_ = (stampHead_ + 1) % kStampRing;
    --stampCount_;
  }

  // Consume the record and move the rest down to offset 0.
  begin += static_cast<std::int32_t>(kStreamRecordHead + len);
  if (end > begin) std::memmove(buffer.get(), buffer.get() + begin, static_cast<std::size_t>(end - begin));
  end -= begin;
  begin = 0;
  if (records_ > 0) --records_;

  if (!fits) {
    if (stats_) stats_->oversize_reads.fetch_add(1, std::memory_order_relaxed);
    if (oversizeLog_.allow())
      VYX_LOG(Media, "frame of %zu bytes dropped: reader buffer holds %zu", len, destCapacity);
    return -1;
  }
  if (times) *times = stamp;
  // Once a key frame was delivered, later frames pass unchecked until a drop sets m_bIFrame again.
  if (m_bIFrame == 0) return 0;
  std::uint8_t key = 0;
  if (getCodecType(ByteView(dest, len), &key) >= 0 && key == 1) {
    m_bIFrame = 0;
    return 0;
  }
  // The frame was already consumed above, so a discarded non-key frame is gone, not retried.
  if (stats_) stats_->keyframe_wait_drops.fetch_add(1, std::memory_order_relaxed);
  return -1;
}

std::size_t StreamBuffer::dropToNewestKeyFrame() {
  std::lock_guard lock(mutex_);
  if (!buffer || records_ < 2) return 0;
  // The newest key frame among the stamps kept (the stored records are the
  // serials readSerial_ .. writeSerial_-1, oldest first).
  std::uint64_t keySerial = 0;
  bool found = false;
  // Scans newest first, so the first key stamp at or past readSerial_ is the newest stored key
  // frame; key frames whose stamp was not kept are not found.
  for (std::size_t i = stampCount_; i-- > 0;) {
    const Stamp& st = stamps_[(stampHead_ + i) % kStampRing];
    if (st.key && st.serial >= readSerial_) {
      keySerial = st.serial;
      found = true;
      break;
    }
  }
  if (!found || keySerial == readSerial_) return 0;
  // E.g. readSerial_ 5 and a key frame at serial 8: records 5, 6 and 7 are walked and dropped, and
  // 8 becomes the next read.
  const std::uint64_t drop = keySerial - readSerial_;
  // Walk the records to the byte offset of the key frame's record.
  std::size_t off = static_cast<std::size_t>(begin);
  for (std::uint64_t n = 0; n < drop; ++n) {
    ByteView head(buffer.get() + off, static_cast<std::size_t>(end) - off);
    const std::int32_t length = head.sle32(4);
    if (!head.has(0, kStreamRecordHead) || length < 0 ||
        static_cast<std::size_t>(length) > head.size() - kStreamRecordHead) {
      dropAllLocked();  // the queue does not add up: it cannot be trusted
      return 0;
    }
    off += kStreamRecordHead + static_cast<std::size_t>(length);
  }
  std::memmove(buffer.get(), buffer.get() + off, static_cast<std::size_t>(end) - off);
  end -= static_cast<std::int32_t>(off);
  begin = 0;
  records_ -= drop;
  readSerial_ = keySerial;
  // Stamps of the dropped records go; the key frame's own stamp stays for its read.
  while (stampCount_ > 0 && stamps_[stampHead_].serial < keySerial) {
    stampHead_ = (stampHead_ + 1) % kStampRing;
    --stampCount_;
  }
  return static_cast<std::size_t>(drop);
}

std::size_t StreamBuffer::framesStored() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(records_);
}

void StreamBuffer::wake() {
  stored_.notify();
}

void StreamBuffer::reset() {
  std::lock_guard lock(mutex_);
  buffer.reset();
  dropAllLocked();
}

void StreamBuffer::forEachFrame(const std::function<void(const _STREAM_MGR&, ByteView)>& visit) const {
  std::lock_guard lock(mutex_);
  if (!buffer) return;
  std::size_t off = static_cast<std::size_t>(begin);
  const std::size_t stop = static_cast<std::size_t>(end);
  while (off < stop) {
    ByteView head(buffer.get() + off, stop - off);
    _STREAM_MGR d;
    d.reserved = head.sle32(0);
    d.length = head.sle32(4);
    d.channel = head.sle32(8);
    // Stops at the first record that does not add up and leaves the queue as it is.
    if (!head.has(0, kStreamRecordHead) || d.length < 0 ||
        static_cast<std::size_t>(d.length) > head.size() - kStreamRecordHead)
      return;
    visit(d, ByteView(buffer.get() + off + kStreamRecordHead, static_cast<std::size_t>(d.length)));
    off += kStreamRecordHead + static_cast<std::size_t>(d.length);
  }
}

bool StreamBuffer::waitingForKeyFrame() const {
  std::lock_guard lock(mutex_);
  return m_bIFrame != 0;
}

std::size_t StreamBuffer::bytesInUse() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(end);
}

bool StreamBuffer::hasStorage() const {
  std::lock_guard lock(mutex_);
  return buffer != nullptr;
}

}  // namespace vyx
