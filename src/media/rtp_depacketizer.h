// Rebuilds H.264 access units (start-code form, every NAL unit behind
// 00 00 00 01) from the RTP packets of one frame (RFC 6184: single NAL unit
// packets, STAP-A, FU-A) and stores each in the channel's stream buffer.
//
// Threads: rtpPayloadTProc2() and the per-channel state (m_find_sps,
// m_codec_type) belong to the receive thread of the session that owns the
// channel; nothing here is locked. reset() runs at session start before the
// receive thread exists. Storing takes the channel's stream buffer lock.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "common/log.h"
#include "media/frame_taps.h"
#include "media/media_stats.h"
#include "media/payload_queue.h"
#include "media/stream_buffers.h"

namespace vyx {

class RtpDepacketizer {
 public:
  // The receive loops' frame assembly buffer: 786,432 bytes per channel.
  static constexpr std::size_t kAssemblyBufferSize = kMaxFrameSize;

  struct Options {
    // Pause after every stored frame, which lets the decoder and render
    // threads run. Decoders wait on the stream buffer's condition variable,
    // so 0 is safe too.
    std::chrono::microseconds store_pause{1000};
  };

  RtpDepacketizer(StreamBuffers& streams, MediaStats& stats);
  RtpDepacketizer(StreamBuffers& streams, MediaStats& stats, Options options);

  // Called on the receive thread when a fragmented (FU-A) frame completes,
  // before it is stored. The live session starts its render thread from it
  // when m_islive[0] is set and none exists.
  void setStartRenderHook(std::function<void()> hook) { startRenderHook_ = std::move(hook); }

  // Depacketizes one batch: `count` packets of channel `channel`, writing the
  // frame into `out` (the channel's assembly buffer) from its start.
  // received_us: steady-clock stamp of the frame's last packet (0 = now).
  // Returns 0, or -1 after a STAP-A size error (or a channel outside 0..15);
  // on -1 the receive loop discards its receive buffer and restarts the
  // channel's frame collection. Nothing is ever written past `out`: a frame
  // that would not fit is dropped.
  int rtpPayloadTProc2(int channel, const tPAYLOAD_BUFFER* packets, int count, std::span<std::uint8_t> out,
                       std::int64_t received_us = 0);

  // m_find_sps: an SPS has been passed on since the last resynchronisation.
  // The receive loop clears it on a sequence gap or a dropped frame; setting
  // it (an SPS seen elsewhere) also ends the SPS wait below.
  bool findSps(int channel) const;
  void setFindSps(int channel, bool value);
  // m_codec_type: 28 at session start, then getCodecType() of each completed
  // fragmented frame (2, or -1).
  int codecType(int channel) const;

  // Whether the channel lost a fragmented unit and waits for an SPS: until
  // then single-slice frames are held back too (they would refer to the lost
  // picture).
  bool awaitingSps(int channel) const;

  // Session start: m_find_sps and the SPS wait cleared, m_codec_type 28 on
  // every channel.
  void reset();

  // Every stored frame is also offered to the channel's sink here, if one is
  // set, with the RTP timestamp of the packet that completed it (frame_taps.h
  // says who may set a sink and when). Receive loops offer their sender
  // reports through the same taps.
  FrameTaps& taps() { return taps_; }

 private:
  class Assembly;
  void store(int channel, const Assembly& a, ByteView lastPacket, std::int64_t received_us);
  int dropFrame(int channel, const char* why);
  int dropUnendedUnit(int channel);
  int skipUnits(int channel, int n, const char* why);
  void setSpsSeen(int channel);

  StreamBuffers& streams_;
  MediaStats& stats_;
  Options options_;
  std::function<void()> startRenderHook_;
  FrameTaps taps_;
  std::uint8_t m_find_sps[kMaxChannels] = {};
  std::int32_t m_codec_type[kMaxChannels] = {};
  bool awaitSps_[kMaxChannels] = {};
  // Per-packet log lines are rate-limited (first ten, then one in 1,000).
  log::RateLimit stapLog_;
  log::RateLimit sizeErrorLog_;
  log::RateLimit dropLog_;
  log::RateLimit syncLog_;
};

}  // namespace vyx
