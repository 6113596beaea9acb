/*
 * Keeps each channel's sink behind its own mutex along with an atomic flag. Offers on a channel
 * without a sink return after one load, while setSink and every callback are serialised by the
 * slot lock.
 */
#include "media/frame_taps.h"

namespace vyx {
namespace {
constexpr std::uint8_t kRtcpSenderReport = 200;
constexpr std::size_t kSenderInfoEnd = 20;  // header 4, SSRC 4, NTP 8, RTP 4
bool validChannel(int ch) {
  return ch >= 0 && ch < kMaxChannels;
}
}  // namespace

void FrameTaps::setSink(int channel, FrameSink* sink) {
  if (!validChannel(channel)) return;
  Slot& s = slots_[static_cast<std::size_t>(channel)];
  std::lock_guard lock(s.mutex);
  s.sink = sink;
  // The flag is stored under the lock with release order, pairing with the acquire in hasSink.
  s.armed.store(sink != nullptr, std::memory_order_release);
}

bool FrameTaps::hasSink(int channel) const {
  return validChannel(channel) && slots_[static_cast<std::size_t>(channel)].armed.load(std::memory_order_acquire);
}

void FrameTaps::offerFrame(const TappedFrame& frame) {
  if (!hasSink(frame.channel)) return;
  Slot& s = slots_[static_cast<std::size_t>(frame.channel)];
  std::lock_guard lock(s.mutex);
  // The sink is checked again under the lock because setSink may have removed it after the flag
  // was read.
  if (s.sink) s.sink->onFrame(frame);
}

void FrameTaps::offerSenderReport(int channel, ByteView rtcp) {
  if (!hasSink(channel)) return;
  if (!rtcp.has(0, kSenderInfoEnd) || rtcp.u8(1) != kRtcpSenderReport) return;
  // After the 4-byte header and 4-byte SSRC come NTP seconds at 8, NTP fraction at 12 and the RTP
  // timestamp at 16.
  const SenderReport report{rtcp.be32(8), rtcp.be32(12), rtcp.be32(16)};
  Slot& s = slots_[static_cast<std::size_t>(channel)];
  std::lock_guard lock(s.mutex);
  if (s.sink) s.sink->onSenderReport(report);
}

}  // namespace vyx
