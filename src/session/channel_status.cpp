/*
 * Derives the status badges from a channel's keep-alive record, motion mask and live request;
 * every field stays false until a keep-alive reply has been heard.
 */
#include "session/channel_status.h"

#include "session/channel_records.h"

namespace vyx {

ChannelStatus channelStatusOf(int ch, const ChannelRecords& r) {
  ChannelStatus s;
  if (!r.m_keepaliveHeard) return s;
  const tKEEP_ALIVE& k = r.m_keepalive;
  s.known = true;
  s.recording = k.record != 0;
  const bool recordsOnMotion = (k.record == 1 || k.record == 5) && r.m_device > 0;
  // The mask has 16 bits, so a channel outside 0..15 never shows motion.
  s.motion = ch >= 0 && ch < 16 && ((r.m_pe.motion >> ch) & 1u) != 0 && !recordsOnMotion;
  s.alarm = k.alarm != 0 || k.sensor != 0;
  s.videoLoss = r.m_liveParam.video != 0 && k.video == 0;
  s.hddSpaceKnown = r.m_hddSpaceHeard;
  if (s.hddSpaceKnown) s.hddSpace = static_cast<std::uint32_t>(k.hdd_space);
  return s;
}

}  // namespace vyx
