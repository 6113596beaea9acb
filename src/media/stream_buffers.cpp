/*
 * Routes each frame store and read to the per-channel StreamBuffer named by the descriptor's
 * channel, and rejects channels outside the array. It also counts every accepted store, so a
 * reader serving several channels can sleep in waitForStore() until any channel gets a frame.
 */
#include "media/stream_buffers.h"

namespace vyx {

StreamBuffers::StreamBuffers(MediaStats& stats) {
  // Buffer ch counts into stats.ch[ch], so every channel has its own statistics entry.
  for (int ch = 0; ch < kMaxChannels; ++ch) channel(ch).attachStats(&stats.ch[static_cast<std::size_t>(ch)]);
}

void StreamBuffers::setVideoData(const _STREAM_MGR& desc, const std::uint8_t* bytes,
                                 const FrameTimes& times) {
  if (!validChannel(desc.channel)) return;
  channel(desc.channel).setVideoData(desc, bytes, times);
  // The count rises before the waiter check. waitForStore() raises the waiter count before testing
  // this count, and both are sequentially consistent, so either this store sees the waiter or the
  // waiter sees the new count.
  stores_.fetch_add(1);
  if (storeWaiters_.load() > 0) wakeStoreWaiters();
}

void StreamBuffers::waitForStore(std::uint64_t seen, std::chrono::milliseconds timeout, const CancelToken& token) {
  std::unique_lock lock(storeMutex_);
  storeWaiters_.fetch_add(1);
  storeCv_.wait_for(lock, timeout,
                    [&] { return stores_.load() != seen || token.isCancelled(); });
  storeWaiters_.fetch_sub(1);
}

void StreamBuffers::wakeStoreWaiters() {
  { std::lock_guard lock(storeMutex_); }
  // The empty lock above waits out a waiter that has tested its condition but not yet blocked, so
  // this notify cannot fall between the two.
  storeCv_.notify_all();
}

int StreamBuffers::getVideoData(_STREAM_MGR& desc, std::uint8_t* dest, std::size_t destCapacity,
                                FrameTimes* times) {
  if (!validChannel(desc.channel)) return -1;
  return channel(desc.channel).getVideoData(desc, dest, destCapacity, times);
}

int StreamBuffers::waitVideoData(_STREAM_MGR& desc, std::uint8_t* dest, std::size_t destCapacity,
                                 FrameTimes* times, std::chrono::milliseconds timeout,
                                 const CancelToken* stop) {
  if (!validChannel(desc.channel)) return -1;
  return channel(desc.channel).waitVideoData(desc, dest, destCapacity, times, timeout, stop);
}

void StreamBuffers::reset() {
  for (StreamBuffer& b : buffers_) b.reset();
}

}  // namespace vyx
