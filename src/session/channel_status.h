// What the DVR says about one channel, as the panes show it (badges) and the
// probe reports it. The DVR sends it with every keep-alive reply (the channel's
// status record, m_keepalive) and with motion events (the 16-bit motion mask,
// one bit per camera, kept in m_pe.motion). What each field means to us:
//
// | Shown as      | Taken from                          | Rule                                             |
// |---------------|-------------------------------------|--------------------------------------------------|
// | recording     | status record `record` (byte 30)    | nonzero                                          |
// | motion        | motion mask (event offset 136)      | bit N for camera N; not while `record` is 1 or 5 |
// |               |                                     | on a channel with m_device > 0 (the DVR records  |
// |               |                                     | on motion then, as for `motion` and `sensor`)    |
// | alarm/sensor  | status record `alarm`, `sensor`     | either nonzero (`sensor` cleared by the rule     |
// |               | (bytes 29, 26)                      | above)                                           |
// | video loss    | status record `video` (byte 24)     | 0 while the channel's live video is asked for    |
// |               |                                     | (m_liveParam.video 1): the DVR sends no video;   |
// |               |                                     | never in playback, where no live video is asked  |
// | disk space    | status record `hdd_space` (32..35)  | the number as sent, no unit: the DVR names none  |
// | (anything)    | before the first keep-alive reply   | nothing is shown                                 |
//
// Plain data; channelStatusOf() runs under SessionState's mutex.
#pragma once
#include <cstdint>

namespace vyx {

struct ChannelRecords;

struct ChannelStatus {
  bool known = false;  // a keep-alive reply came this session
  bool recording = false;
  bool motion = false;
  bool alarm = false;
  bool videoLoss = false;
  bool hddSpaceKnown = false;  // a reply carried hdd_space (length 36)
  std::int64_t hddSpace = 0;

  bool operator==(const ChannelStatus&) const = default;
};

// The status of channel `ch` from its records (the table above).
ChannelStatus channelStatusOf(int ch, const ChannelRecords& records);

}  // namespace vyx
