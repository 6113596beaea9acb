// Collects one channel's video RTP packets into its payload queue
// (tPAYLOAD_MGR) until a frame is complete, then hands the batch to the
// depacketizer (rtpPayloadTProc2) with the channel's 786,432-byte frame
// assembly buffer.
//
// Rules, per packet:
//  - sequence numbers: a packet whose number exceeds the last one taken by 2
//    or more is a loss: the frame in progress and the packet are dropped and
//    the channel waits for the next sequence parameter set (m_find_sps and
//    "SPS seen" cleared); a lower number (a wrap, a repeat) counts as in order;
//  - until an SPS has been seen, a frame may only start with a packet that
//    carries one: bare (NAL type 7) or inside a STAP-A aggregation packet;
//    the packets before it are dropped and counted (sync_drops);
//  - a frame that would need a 500th packet is dropped whole;
//  - a frame is complete at the RTP marker bit, once an SPS has been seen,
//    unless the marked packet is an SEI, SPS or PPS unit (types 6, 7, 8).
//
// Owned by the live receive loop; every method runs on its thread ("recv").
// The payload blocks (65,536 bytes each) and the assembly buffer are taken
// once per session, so steady streaming allocates nothing.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "common/byte_order.h"
#include "common/log.h"
#include "media/media_stats.h"
#include "media/payload_queue.h"
#include "media/rtp_depacketizer.h"
#include "session/session_state.h"

namespace vyx {

class RtpFrameCollector {
 public:
  RtpFrameCollector(int channel, RtpDepacketizer& depacketizer, ChannelStats& stats,
                    SessionState& state);
  RtpFrameCollector(const RtpFrameCollector&) = delete;
  RtpFrameCollector& operator=(const RtpFrameCollector&) = delete;

  enum class Result {
    Taken,               // queued, or handed over as part of a complete frame
    Dropped,             // dropped by one of the rules above
    DepacketizerFailed,  // the depacketizer refused the batch: the caller drops
                         // the channel's held bytes; collection has restarted
  };
  // One RTP packet (the payload of an interleaved frame on channel byte 0).
  // received_us: when its bytes were taken off the socket.
  Result onVideoPacket(ByteView packet, std::int64_t received_us);

  // Packet count, last sequence number and "SPS seen" back to their start.
  void restart();

  int packetCount() const { return count_; }
  bool spsSeen() const { return spsSeen_; }
  // Milliseconds between the previous frame's first timestamp and this one's.
  std::int32_t frameInterval() const { return interval_; }

 private:
  Result drop(bool resync);

  const int ch_;
  RtpDepacketizer& depacketizer_;
  ChannelStats& stats_;
  SessionState& state_;  // m_payload_type of the last packet
  std::unique_ptr<tPAYLOAD_MGR> mgr_;
  std::unique_ptr<std::uint8_t[]> assembly_;  // RtpDepacketizer::kAssemblyBufferSize bytes
  int count_ = 0;                             // packets of the frame in progress (0..499)
  std::uint32_t lastSeq_ = 0;                 // 0 = none taken yet
  bool spsSeen_ = false;
  std::uint32_t prevStamp_ = 0;  // RTP timestamp of the previous frame's first packet; 0 = none
  std::int32_t interval_ = 0;
  log::RateLimit dropLog_;
  log::RateLimit syncLog_;
};

}  // namespace vyx
