/*
 * Each send fills channel ch's control record inside GET_PARAMETER's callback and returns
 * GET_PARAMETER's result unchanged.
 */
#include "playback/playback_requests.h"

namespace vyx {

int SearchTransferRequest::send(DvrSession& session) const {
  const bool second = session.isSearchTransfer2();
  // Times go out as the wire's 32-bit fields.
  const auto begin = static_cast<std::int32_t>(time);
  return session.GET_PARAMETER(ch, ASK_SEARCHTRANSFER, [&](ChannelRecords& rec) {
    if (second) {
      tSEARCH_PARAM2& s = rec.m_searchParam2;
      s.begin_time = begin;
      s.end_time = 0;
      s.cmd = static_cast<std::uint8_t>(cmd);
      s.is_seek = 0;
      s.is_iframe_only = 0;
      // Code 16, the pause, sends an empty mask; any other code sends the caller's mask.
      s.channel_mask = code == 16 ? 0 : static_cast<std::int32_t>(channelMask);
    } else {
      // The record's tv (the channel's playback time) is kept apart from it.
      const tTIME_VAL tv = rec.m_searchParam.tv;
      // Resetting the record clears every field set by an earlier request, so only tv, begin_time
      // and cmd carry values.
      rec.m_searchParam = tSEARCH_PARAM{};
      rec.m_searchParam.tv = tv;
      rec.m_searchParam.begin_time = code == 16 ? 0 : begin;
      rec.m_searchParam.cmd = static_cast<std::uint8_t>(cmd);
    }
  });
}

int LogDateRequest::send(DvrSession& session) const {
  return session.GET_PARAMETER(ch, ASK_STORLOGDATE, [this](ChannelRecords& rec) {
    rec.m_logdateParam.month = static_cast<std::int32_t>(month);
  });
}

int TimeLineRequest::send(DvrSession& session) const {
  return session.GET_PARAMETER(ch, ASK_STORLOGINFO, [this](ChannelRecords& rec) {
    rec.m_loginfoParam.day = static_cast<std::int32_t>(day);
  });
}

}  // namespace vyx
