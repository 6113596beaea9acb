// One channel's stream buffer: a byte queue of complete H.264 frames between
// the thread that depacketizes the channel (the receive thread) and the thread
// that decodes it (the channel's decoder thread, or the playback thread).
//
// Frames are stored whole, each behind a 16-byte copy of its descriptor, and
// taken out oldest first. After a session start and after an overflow the
// reader throws frames away until one begins with an SPS or SEI unit
// (m_bIFrame).
//
// Threads and lock: setVideoData() runs on the receive thread, the reads on
// the reader thread; each holds mutex_ for its whole run. mutex_ guards every
// field below. Stores signal stored_, so a reader may wait for a frame
// instead of polling.
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "common/byte_order.h"
#include "common/cancel.h"
#include "common/log.h"
#include "media/channel_view.h"
#include "media/media_stats.h"
#include "media/wake_event.h"

namespace vyx {

// Frame descriptor. Writers put reserved 0 and a null data pointer; a reader
// may keep the address of its own frame buffer in data. Stored as four
// little-endian 32-bit fields (data always stored as 0).
struct _STREAM_MGR {
  std::int32_t reserved = 0;
  std::int32_t length = 0;   // frame bytes that follow the descriptor
  std::int32_t channel = 0;  // 0..15, selects the stream buffer
  std::uint8_t* data = nullptr;
};

inline constexpr std::size_t kStreamRecordHead = 16;
// Storage per channel: 1,048,832 bytes (1 MiB + 256).
inline constexpr std::size_t kStreamStorageSize = 1048832;
// A store that leaves more than 786,624 bytes in use drops everything
// (786,432, the largest frame, + 192).
inline constexpr std::size_t kStreamResetThreshold = 786624;
// The largest frame the depacketizer produces: its assembly buffer.
inline constexpr std::size_t kMaxFrameSize = 786432;

class StreamBuffer {
 public:
  StreamBuffer() = default;
  StreamBuffer(const StreamBuffer&) = delete;
  StreamBuffer& operator=(const StreamBuffer&) = delete;

  void attachStats(ChannelStats* stats) { stats_ = stats; }

  // Receive thread. Stores one frame of desc.length bytes with the stamps
  // that travel with it. Overflow drops everything stored (the new frame too)
  // and makes the reader wait for the next key frame.
  void setVideoData(const _STREAM_MGR& desc, const std::uint8_t* bytes, const FrameTimes& times = {});

  // Reader thread. 0: a frame was copied into dest (at most destCapacity
  // bytes) and desc overwritten by its stored descriptor; -1: nothing
  // delivered (nothing stored, a non-key frame discarded while waiting for a
  // key frame, or a frame longer than destCapacity, which is consumed and
  // dropped rather than copied past dest). times, when given, receives the
  // frame's stamps (zero when they were not kept).
  int getVideoData(_STREAM_MGR& desc, std::uint8_t* dest, std::size_t destCapacity,
                   FrameTimes* times = nullptr);

  // As getVideoData(), but first waits up to `timeout` for a frame to be
  // stored, or until *stop is cancelled and wake() was called.
  int waitVideoData(_STREAM_MGR& desc, std::uint8_t* dest, std::size_t destCapacity, FrameTimes* times,
                    std::chrono::milliseconds timeout, const CancelToken* stop);

  // Wakes a reader blocked in waitVideoData() so it can look at its stop token.
  void wake();

  // Reader thread, catching up: drops every stored frame in front of the
  // newest stored key frame (FrameKind), so the next read delivers that key
  // frame. Returns the frames dropped; 0 when no key frame is stored or the
  // oldest stored frame is the newest key frame.
  std::size_t dropToNewestKeyFrame();
  // Frames stored and not read yet.
  std::size_t framesStored() const;

  // Session start: empty, no storage, waiting for a key frame.
  void reset();

  // Calls visit(descriptor, frame bytes) for every stored record, oldest
  // first, under the lock, without consuming them (fuzzers, diagnostics).
  void forEachFrame(const std::function<void(const _STREAM_MGR&, ByteView)>& visit) const;

  bool waitingForKeyFrame() const;  // m_bIFrame
  std::size_t bytesInUse() const;   // end
  bool hasStorage() const;

 private:
  int readLocked(_STREAM_MGR& desc, std::uint8_t* dest, std::size_t destCapacity, FrameTimes* times);
  void dropAllLocked();

  // Stamps of stored frames, kept beside the records so the stored layout
  // stays a bare descriptor + frame. Record n (counting every store) has
  // serial n; a full ring simply keeps no stamps for further records.
  struct Stamp {
    std::uint64_t serial;
    FrameTimes times;
    bool key;  // FrameKind::key, for dropToNewestKeyFrame()
  };
  static constexpr std::size_t kStampRing = 1024;

  WakeEvent stored_;  // counts stores (and wake() calls); not guarded
  mutable std::mutex mutex_;
  // _STREAM_BUFFER: begin is 0 between operations (every read moves the rest
  // down), end is the number of bytes in use.
  std::int32_t begin = 0;
  std::int32_t end = 0;
  std::unique_ptr<std::uint8_t[]> buffer;
  std::uint8_t m_bIFrame = 1;
  std::uint64_t records_ = 0;  // records now stored
  std::array<Stamp, kStampRing> stamps_{};
  std::size_t stampHead_ = 0, stampCount_ = 0;
  std::uint64_t writeSerial_ = 0, readSerial_ = 0;
  ChannelStats* stats_ = nullptr;
  log::RateLimit oversizeLog_;
};

}  // namespace vyx
