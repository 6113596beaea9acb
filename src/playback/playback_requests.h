// The playback session's requests, as its RequestQueue carries them, all on
// channel 0: ASK_SEARCHTRANSFER (Go and the playback buttons), ASK_STORLOGDATE
// (a month's recorded days) and ASK_STORLOGINFO (a day's time line). send()
// builds the control record and sends it; the result of GET_PARAMETER.
#pragma once
#include <cstdint>
#include <variant>

#include "session/dvr_session.h"
#include "session/request_queue.h"

namespace vyx {

// ASK_SEARCHTRANSFER with play-state `code`, wire command `cmd` (0 for the
// same play), start time and channel mask. The record by the DVR's protocol
// version: above version 7 (m_searchParam2) begin_time = time, end_time 0,
// cmd, is_seek 0, is_iframe_only 0, channel_mask 0 for the pause (16) or else
// `channelMask`; otherwise (m_searchParam, zeroed first but for its tv)
// begin_time = time (0 for the pause), cmd.
struct SearchTransferRequest {
  int ch = 0;
  int code = 0;
  int cmd = 0;
  std::int64_t time = 0;
  std::uint32_t channelMask = 0;
  int send(DvrSession& session) const;
};

// ASK_STORLOGDATE for the month starting at `month`.
struct LogDateRequest {
  int ch = 0;
  std::int64_t month = 0;
  int send(DvrSession& session) const;
};

// ASK_STORLOGINFO for the day starting at `day`.
struct TimeLineRequest {
  int ch = 0;
  std::int64_t day = 0;
  int send(DvrSession& session) const;
};

using PlaybackRequestQueue = RequestQueue<std::variant<SearchTransferRequest, LogDateRequest, TimeLineRequest>>;

}  // namespace vyx
