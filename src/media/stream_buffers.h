// The sixteen stream buffers of a session (m_stBuffer[16] with m_bIFrame[16]),
// addressed by the descriptor's channel field. Thread contract: see
// StreamBuffer; each channel has its own lock, so channels never wait on each
// other.
#pragma once
#include <array>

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
                    std::chrono::milliseconds timeout, const std::atomic<bool>* stop);

  StreamBuffer& channel(int ch) { return buffers_[static_cast<std::size_t>(ch)]; }
  const StreamBuffer& channel(int ch) const { return buffers_[static_cast<std::size_t>(ch)]; }
  static bool validChannel(int ch) { return ch >= 0 && ch < kMaxChannels; }

  // Session start: every buffer empty without storage, m_bIFrame set.
  void reset();

 private:
  std::array<StreamBuffer, kMaxChannels> buffers_;
};

}  // namespace vyx
