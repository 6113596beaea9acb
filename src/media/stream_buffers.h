// The sixteen stream buffers of a session (m_stBuffer[16] with m_bIFrame[16]),
// addressed by the descriptor's channel field. Thread contract: see
// StreamBuffer; each channel has its own lock, so channels never wait on each
// other. A reader that serves several channels (the playback threads) waits
// for a store on any of them with waitForStore(); storeMutex_ guards nothing
// but that wait, and is taken by a store only while someone waits.
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "common/cancel.h"

#include "media/media_stats.h"
#include "media/stream_buffer.h"

namespace vyx {

class StreamBuffers {
 public:
  explicit StreamBuffers(MediaStats& stats);

  // Stores a frame in the buffer of desc.channel; a channel outside 0..15 is
  // ignored.
  void setVideoData(const _STREAM_MGR& desc, const std::uint8_t* bytes, const FrameTimes& times = {});
  // Reads from the buffer of desc.channel; -1 for a channel outside 0..15.
  int getVideoData(_STREAM_MGR& desc, std::uint8_t* dest, std::size_t destCapacity,
                   FrameTimes* times = nullptr);
  int waitVideoData(_STREAM_MGR& desc, std::uint8_t* dest, std::size_t destCapacity, FrameTimes* times,
                    std::chrono::milliseconds timeout, const CancelToken* stop);

  StreamBuffer& channel(int ch) { return buffers_[static_cast<std::size_t>(ch)]; }
  const StreamBuffer& channel(int ch) const { return buffers_[static_cast<std::size_t>(ch)]; }
  static bool validChannel(int ch) { return ch >= 0 && ch < kMaxChannels; }

  // Session start: every buffer empty without storage, m_bIFrame set.
  void reset();

  // Frames stored so far, on any channel.
  std::uint64_t storeCount() const { return stores_.load(std::memory_order_acquire); }
  // Waits until storeCount() differs from `seen`, `timeout` passed, or the
  // token is cancelled (with wakeStoreWaiters() called after cancelling).
  void waitForStore(std::uint64_t seen, std::chrono::milliseconds timeout, const CancelToken& token);
  void wakeStoreWaiters();

 private:
  std::array<StreamBuffer, kMaxChannels> buffers_;
  std::atomic<std::uint64_t> stores_{0};
  std::atomic<int> storeWaiters_{0};
  std::mutex storeMutex_;
  std::condition_variable storeCv_;
};

}  // namespace vyx
