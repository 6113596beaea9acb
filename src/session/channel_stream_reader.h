// One channel's part of a receive loop: what the loop does once poll says the
// channel's socket is readable. One non-blocking receive into the channel's
// buffer (ChannelReceiveBuffer), then every complete unit held: interleaved
// video RTP to the frame collector (RtpFrameCollector, and through it the
// depacketizer), RTCP and RTSP replies to the loop's ReceiveDispatch.
//
//   end of stream, a receive error   the session fails (m_last_errno -2)
//   a full buffer of no whole unit   dropped, frame collection restarts
//   stray bytes before a unit        skipped
//   the depacketizer refuses a frame the held bytes are dropped
//   a reply the dispatch cannot use  the loop ends (Next::End)
//
// Owned by the receive loop (LiveReceiveLoop), one per channel, and used only
// on its thread; the fuzz targets drive it the same way with their input as
// the source of the bytes.
#pragma once
#include <chrono>
#include <cstdint>

#include "common/log.h"
#include "media/media_pipeline.h"
#include "session/channel_receive_buffer.h"
#include "session/receive_dispatch.h"
#include "session/rtp_frame_collector.h"
#include "session/session_state.h"

namespace vyx {

class ChannelStreamReader {
 public:
  enum class Next { Wait, End };

  // `state`, `media` and `dispatch` must outlive the reader.
  ChannelStreamReader(int ch, SessionState& state, MediaPipeline& media, ReceiveDispatch& dispatch);
  ChannelStreamReader(const ChannelStreamReader&) = delete;
  ChannelStreamReader& operator=(const ChannelStreamReader&) = delete;

  // One receive on `sock` and the units it completes. channelCount: n of the
  // loop. End: the loop ends (the session has been failed, or the dispatch
  // said so).
  Next service(int sock, int channelCount);

  // Back to a new reader's state (no bytes held, frame collection from its
  // start, waiting from now), keeping its buffers: the fuzz targets reuse
  // one reader for many inputs.
  void restart();

  // Where receives read from (the socket by default). The fuzz targets feed
  // their input through it; `source` must outlive the reader.
  void setSource(ChannelReceiveBuffer::Source& source) { source_ = &source; }

  // Since when the channel's handshake waits for a reply: the reader's
  // start, then each reply read.
  std::chrono::steady_clock::time_point waitingSince() const { return waitingSince_; }

 private:
  Next parseUnits(int channelCount);

  const int ch_;
  SessionState& state_;
  ReceiveDispatch& dispatch_;
  FrameTaps& taps_;  // sender reports time a recording of the channel, if any
  ChannelReceiveBuffer buffer_;
  ChannelReceiveBuffer::Source* source_ = &ChannelReceiveBuffer::socketSource();
  RtpFrameCollector rtp_;
  std::int64_t receivedUs_ = 0;  // when the last bytes were taken off the socket
  std::chrono::steady_clock::time_point waitingSince_ = std::chrono::steady_clock::now();
  log::RateLimit skipLog_;
  log::RateLimit rtcpLog_;
};

}  // namespace vyx
