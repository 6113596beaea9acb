/*
 * Each request fills its channel's control record inside the callback given to GET_PARAMETER and
 * returns that call's result unchanged.
 */
#include "session/live_requests.h"

#include "common/log.h"

namespace vyx {

int LiveTransferRequest::send(DvrSession& session) const {
  return session.GET_PARAMETER(ch, ASK_LIVETRANSFER, [this](ChannelRecords& rec) {
    rec.m_liveParam.video = static_cast<std::uint8_t>(video ? 1 : 0);
  });
}

int PtzRequest::send(DvrSession& session) const {
  VYX_LOG(Session, "PTZ Command: %d", command);
  return session.GET_PARAMETER(ch, ASK_PTZCONTROL, [this](ChannelRecords& r) {
    // Only the low byte is kept: a command of 0x105 stores 5, and the value is cut the same way.
    r.m_ptzParam.cmd = static_cast<std::int8_t>(command & 0xFF);
    r.m_ptzParam.preset_num = static_cast<std::int8_t>(value & 0xFF);
  });
}

}  // namespace vyx
