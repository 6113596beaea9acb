/*
 * Formats the RTSP requests into a RequestWriter: a request line, CSeq, the headers of that
 * request, and then, through finish(), the User-Agent and the empty line. The URL depends on
 * bLogin, device and islive. Each writer returns false when the address is empty or holds spaces
 * or control bytes, or when the writer ran out of room.
 */
#include "session/rtsp_requests.h"

#include "session/protocol_codes.h"

namespace vyx::rtsp {
namespace {

int len(std::string_view s) {
  return static_cast<int>(s.size());
}

// "interleaved=0-1" carries the video RTP/RTCP pair, "2-3" the audio pair.
void transportLine(RequestWriter& w, std::string_view control) {
  // Any control name containing "video" selects the video pair; every other name selects the audio
  // pair.
  if (control.find("video") != std::string_view::npos)
    w.line("Transport: RTP/AVP/TCP;unicast;interleaved=0-1");
  else
    w.line("Transport: RTP/AVP/TCP;unicast;interleaved=2-3");
}

bool finish(RequestWriter& w) {
  w.line("User-Agent: %s", kUserAgent);
  // The empty line ends the head; RequestWriter adds its CR LF.
  w.line("%s", "");
  return w.ok();
}

}  // namespace

// Rejecting empty text and every byte up to 0x20 or 0x7F keeps the address from splitting the
// request line or adding a header line.
bool addressUsable(std::string_view addr) {
  if (addr.empty()) return false;
  for (char c : addr)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  return true;
}

bool writeOptions(RequestWriter& w, const RequestTarget& t, std::uint32_t cseq) {
  if (!addressUsable(t.addr)) return false;
  // The length is passed explicitly, so the address needs no terminating null.
  w.line("OPTIONS rtsp://%.*s RTSP/1.0", len(t.addr), t.addr.data());
  w.line("CSeq: %u", cseq);
  return finish(w);
}

bool writeDescribe(RequestWriter& w, const RequestTarget& t, std::uint32_t cseq) {
  if (!addressUsable(t.addr)) return false;
  if (!t.bLogin)
    w.line("DESCRIBE rtsp://%.*s:%d RTSP/1.0", len(t.addr), t.addr.data(), t.port);
  else
    w.line("DESCRIBE rtsp://%.*s/%s/Channel=%d RTSP/1.0", len(t.addr), t.addr.data(), pathName(t.islive),
           t.device ? t.ch : 0);
  w.line("CSeq: %u", cseq);
  w.line("Accept: application/sdp");
  return finish(w);
}

bool writeSetup(RequestWriter& w, const RequestTarget& t, std::uint32_t cseq, std::string_view control) {
  if (!addressUsable(t.addr)) return false;
  w.line("SETUP rtsp://%.*s:%d/%.*s RTSP/1.0", len(t.addr), t.addr.data(), t.port, len(control),
         control.data());
  w.line("CSeq: %u", cseq);
  transportLine(w, control);
  return finish(w);
}

bool writePlay(RequestWriter& w, const RequestTarget& t, std::uint32_t cseq, std::string_view session0) {
  if (!addressUsable(t.addr)) return false;
  if (!t.bLogin)
    w.line("PLAY rtsp://%.*s:%d RTSP/1.0", len(t.addr), t.addr.data(), t.port);
  else if (t.device)
    w.line("PLAY rtsp://%.*s/%s/Channel=%d RTSP/1.0", len(t.addr), t.addr.data(), pathName(t.islive), t.ch);
  else
    w.line("PLAY rtsp://%.*s RTSP/1.0", len(t.addr), t.addr.data());
  w.line("CSeq: %u", cseq);
  w.line("Session: %.*s", len(session0), session0.data());
  // Live asks for an open range from zero; playback and backup send the fixed clock range.
  if (t.islive == kStreamLive)
    w.line("Range: npt=0.000-");
  else
    w.line("Range: clock=20000105T001500Z-20000123T181343Z");
  return finish(w);
}

bool writeTeardown(RequestWriter& w, const RequestTarget& t, std::uint32_t cseq, std::string_view control) {
  if (!addressUsable(t.addr)) return false;
  w.line("TEARDOWN rtsp://%.*s:%d/%.*s RTSP/1.0", len(t.addr), t.addr.data(), t.port, len(control),
         control.data());
  w.line("CSeq: %u", cseq);
  // TEARDOWN carries the same Transport line as SETUP for the same control name.
  transportLine(w, control);
  return finish(w);
}

bool writeGetParameterHead(RequestWriter& w, const RequestTarget& t, std::uint32_t cseq, int code,
                           std::string_view session0, std::size_t bodyLength) {
  if (!addressUsable(t.addr)) return false;
  if (!t.bLogin)
    w.line("GET_PARAMETER rtsp://%.*s:%d RTSP/1.0", len(t.addr), t.addr.data(), t.port);
  else if (t.device)
    w.line("GET_PARAMETER rtsp://%.*s/%s/Channel=%d RTSP/1.0", len(t.addr), t.addr.data(), pathName(t.islive),
           t.ch);
  else
    w.line("GET_PARAMETER rtsp://%.*s RTSP/1.0", len(t.addr), t.addr.data());
  w.line("CSeq: %u", cseq);
  // Content-Type is written only for a positive code.
  if (code > 0) w.line("Content-Type: text/parameters");
  w.line("Session: %.*s", len(session0), session0.data());
  // A plain GET_PARAMETER ends with finish(); any other code ends with Content-Length and the
  // empty line, without User-Agent, so bodyLength body bytes can follow.
  if (code == kPlainGetParameter) return finish(w);
  w.line("Content-Length: %zu", bodyLength);
  w.line("%s", "");
  return w.ok();
}

}  // namespace vyx::rtsp
