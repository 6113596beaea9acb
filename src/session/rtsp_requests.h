// The RTSP/1.0 request texts a session sends: OPTIONS, DESCRIBE, SETUP, PLAY,
// TEARDOWN and the head of GET_PARAMETER, in each of their URL forms. Pure
// functions over a RequestWriter; the caller (DvrSession) holds the channel's
// sender mutex and supplies the CSeq value. Each returns false when the
// request would not fit its buffer or the address is not a plain host text.
#pragma once
#include <cstdint>
#include <string_view>

#include "session/request_writer.h"

namespace vyx {

// Snapshot of what a request line needs from the session and the channel.
struct RequestTarget {
  std::string_view addr;  // m_dvr_addr
  int port = 0;           // m_dvr_port
  int ch = 0;             // m_ch
  int islive = 1;         // m_islive: URL path name and PLAY range
  bool bLogin = true;     // path form of URLs
  int device = 1;         // non-zero: path form carries "Channel=<ch>"
};

namespace rtsp {

// An address that could change the request (blanks, control characters) is refused.
bool addressUsable(std::string_view addr);

bool writeOptions(RequestWriter& w, const RequestTarget& t, std::uint32_t cseq);
bool writeDescribe(RequestWriter& w, const RequestTarget& t, std::uint32_t cseq);
// control = control[cur_field] of the channel's m_sdp.
bool writeSetup(RequestWriter& w, const RequestTarget& t, std::uint32_t cseq, std::string_view control);
bool writePlay(RequestWriter& w, const RequestTarget& t, std::uint32_t cseq, std::string_view session0);
bool writeTeardown(RequestWriter& w, const RequestTarget& t, std::uint32_t cseq, std::string_view control);
// Head of GET_PARAMETER up to and including its empty line; for code 0 the
// User-Agent ends it, for any other code "Content-Length: <bodyLength>".
bool writeGetParameterHead(RequestWriter& w, const RequestTarget& t, std::uint32_t cseq, int code,
                           std::string_view session0, std::size_t bodyLength);

}  // namespace rtsp
}  // namespace vyx
