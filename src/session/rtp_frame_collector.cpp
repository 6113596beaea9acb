/*
 * Takes one channel's video RTP packets in arrival order, checks sequence continuity and SPS sync,
 * and stores each packet in the current payload queue until a marker bit ends the frame. The
 * collected batch then goes to the depacketizer along with the assembly buffer. count_, lastSeq_
 * and spsSeen_ carry the frame in progress from call to call, and drop() and restart() reset them.
 * The frame interval comes from the timestamp of each frame's first packet.
 */
#include "session/rtp_frame_collector.h"

#include <span>

#include "media/codec_type.h"

namespace vyx {
namespace {

constexpr std::size_t kRtpHeader = 12;
constexpr int kNalSei = 6, kNalSps = 7, kNalPps = 8;
// 90 ticks per millisecond: two frames whose first timestamps are 3000 apart give an interval of
// 3000 / 90 = 33 ms.
constexpr std::uint32_t kRtpClockPerMs = 90;  // 90 kHz video clock

}  // namespace

RtpFrameCollector::RtpFrameCollector(int channel, RtpDepacketizer& depacketizer, ChannelStats& stats,
                                     SessionState& state)
    : ch_(channel),
      depacketizer_(depacketizer),
      stats_(stats),
      state_(state),
      mgr_(std::make_unique<tPAYLOAD_MGR>()),
      assembly_(new std::uint8_t[RtpDepacketizer::kAssemblyBufferSize]) {}

void RtpFrameCollector::restart() {
  count_ = 0;
  lastSeq_ = 0;
  spsSeen_ = false;
}

RtpFrameCollector::Result RtpFrameCollector::drop(bool resync) {
  count_ = 0;
  spsSeen_ = false;
  if (resync) depacketizer_.setFindSps(ch_, false);
  stats_.network_drops.fetch_add(1, std::memory_order_relaxed);
  return Result::Dropped;
}

RtpFrameCollector::Result RtpFrameCollector::onVideoPacket(ByteView packet, std::int64_t received_us) {
  state_.setPayloadType(packet.u8(1) & 0x7F);
  const std::uint32_t seq = packet.be16(2);
  // A packet numbered 0 counts as "none taken yet", so the next packet sets a new baseline.
  if (lastSeq_ == 0) lastSeq_ = seq;
  // Only a forward jump of 2 or more is a loss: after 100, 101 is taken and 102 drops the frame;
  // 99, or a wrap from 65535 to 0, passes.
  if (seq > lastSeq_ && seq - lastSeq_ >= 2) {
    if (dropLog_.allow())
      VYX_LOG(Session, "[ ch:%d ] RTP sequence gap %u -> %u: frame dropped", ch_, lastSeq_, seq);
    lastSeq_ = seq;
    return drop(true);
  }
  lastSeq_ = seq;

  const int nal = packet.u8(kRtpHeader) & 0x1F;
  if (count_ == 0) {
    if (!spsSeen_) {
      if (!startsWithSps(packet)) {
        stats_.sync_drops.fetch_add(1, std::memory_order_relaxed);
        if (syncLog_.allow())
          VYX_LOG(Session, "[ ch:%d ] packet of NAL type %d dropped: waiting for an SPS", ch_, nal);
        return Result::Dropped;
      }
      spsSeen_ = true;
    }
    const std::uint32_t stamp = packet.be32(4);
    // The unsigned difference is cast to signed, so a timestamp that wrapped still gives a small
    // positive interval; the first frame gives 0.
    interval_ = prevStamp_ == 0 ? 0
                                : static_cast<std::int32_t>(stamp - prevStamp_) /
                                      static_cast<std::int32_t>(kRtpClockPerMs);
    prevStamp_ = stamp;
  }

  tPAYLOAD_QUEUE& queue = mgr_->payload_queue[mgr_->display_pos];
  // A packet the queue refuses drops the frame without waiting for a new SPS.
  if (!queue.putPacket(count_, packet)) return drop(false);
  ++count_;
  if (count_ == kPayloadQueueSlots) {
    if (dropLog_.allow()) VYX_LOG(Session, "[ ch:%d ] frame of %d packets dropped", ch_, kPayloadQueueSlots);
    return drop(false);
  }

  const bool marker = (packet.u8(1) & 0x80) != 0;
  // Packets that do not end a frame stay queued and count as taken.
  if (!marker || !spsSeen_ || nal == kNalSei || nal == kNalSps || nal == kNalPps) return Result::Taken;

  // A queue still flagged usable == 1 at frame end is not handed over; the frame is dropped and
  // the channel waits for an SPS.
  if (queue.usable == 1) {
    lastSeq_ = seq;
    return drop(true);
  }
  queue.time_stamp = interval_;
  queue.payload_count = count_;
  queue.received_us = received_us;
  const int r = depacketizer_.rtpPayloadTProc2(
      ch_, queue.payload_buffer, count_,
      std::span<std::uint8_t>(assembly_.get(), RtpDepacketizer::kAssemblyBufferSize), received_us);
  // A refusal also resets the sequence baseline and SPS sync through restart().
  if (r < 0) {
    restart();
    return Result::DepacketizerFailed;
  }
  // Clearing the flag and the count lets the next packet start a new frame in the same queue.
  queue.usable = 0;
  count_ = 0;
  return Result::Taken;
}

}  // namespace vyx
