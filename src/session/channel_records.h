// Everything a session knows about one channel besides its socket and its
// request buffer: RTSP bookkeeping (session id, streams, flags) and the DVR's
// control records. One instance per channel lives in SessionState and is only
// touched under SessionState's mutex (SessionState::withChannel).
#pragma once
#include <cstdint>

#include "session/channel_status.h"
#include "session/session_records.h"

namespace vyx {

struct ChannelRecords {
  std::int32_t m_ch = 0;            // channel number in URLs and logs; equals the index
  std::int32_t m_rtp_protocol = 1;  // 1 = RTP interleaved; a SETUP session id is kept only when non-zero
  bool m_get_parameter = false;     // the OPTIONS reply listed GET_PARAMETER
  bool m_bLogin = true;             // log in with control messages; path form of URLs
  std::int32_t m_device = 1;        // non-zero: path form carries "Channel=<n>"
  std::int32_t m_islive = 1;        // 1 live, 0 playback, 2 backup (URL path name, PLAY range)
  TextField m_session{};            // RTSP session identifier of the SETUP reply
  SESSION_DESCRIPTION_PROTOCOL m_sdp;

  tLOGIN_PARAM m_loginParam;
  tLIVE_PARAM m_liveParam;
  tLOGDATE_PARAM m_logdateParam;
  tSEARCH_PARAM m_searchParam;
  tSEARCH_PARAM2 m_searchParam2;
  tLOGINFO_PARAM m_loginfoParam;
  tPTZ_PARAM m_ptzParam;
  tBACKUP_PARAM m_backupParam;
  tALARM_PARAM m_alarmParam;
  tKEEP_ALIVE m_keepalive;
  tDVR_STATUS m_pe;
  // This session's keep-alive replies: one was copied; one carried hdd_space.
  bool m_keepaliveHeard = false;
  bool m_hddSpaceHeard = false;
  // The status last reported to the panel (SessionState::publishStatus).
  ChannelStatus m_publishedStatus;
};

}  // namespace vyx
