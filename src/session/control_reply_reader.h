// Reads the body of a control reply ("VYXC" envelope) into a channel's
// records: REPLY_LOGIN, REPLY_KEEPALIVE, REPLY_STORLOGDATE, REPLY_STORLOGINFO,
// the logged-only results, and the motion event ("VYXV"). One reader serves the
// synchronous reader of the session driver (DvrSession::recvRTSP) and the live
// and playback receive loops; the kind selects the log lines, the login refusal
// texts, and whether the magic is checked.
//
// A body is read only as far as its bytes go: fields that lie beyond them read
// as 0. Never throws. Called on the thread that reads the channel's replies;
// it writes the records under SessionState's mutex.
#pragma once
#include <cstdint>
#include <string_view>

#include "common/byte_order.h"
#include "session/session_state.h"

namespace vyx {

enum class ReplyReaderKind {
  Synchronous,   // recvRTSP on the session driver: no magic check, logs "<<p>> %s"
  LiveLoop,      // live receive loop: "VYXC" / "VYXV" only
  PlaybackLoop,  // playback receive loop: "VYXC" / "VYXV" only, its own refusal texts
};

enum class ReplyStatus {
  Handled,       // a control body (or motion event), applied to the records
  LoginRefused,  // REPLY_LOGIN with a negative result; the text is in m_errorString
  NotControl,    // no body (Content-Length missing or 0), or a body of another kind
};

struct ReplyResult {
  ReplyStatus status = ReplyStatus::NotControl;
  int code = 0;                   // reply code (byte 8, signed)
  int result = 0;                 // result code (byte 16, signed)
  const char* refusal = nullptr;  // text written into m_errorString on a refusal
  bool motionEvent = false;       // the body was a "VYXV" motion event
};

class ControlReplyReader {
 public:
  ControlReplyReader(SessionState& state, ReplyReaderKind kind) : state_(state), kind_(kind) {}

  // `head` is the reply head (its "Content-Length: " gives the body length);
  // `body` the bytes received after the head's empty line. Bytes beyond the
  // Content-Length are not looked at.
  ReplyResult read(int ch, std::string_view head, ByteView body);

  // The m_errorString text of a refused login, and the log line of the
  // receive loops, for the result code of REPLY_LOGIN (negative).
  static const char* refusalText(ReplyReaderKind kind, int result);
  // Whether a reply body is a motion event ("VYXV").
  static bool isMotionEvent(ByteView body);
  static const char* refusalLogLine(ReplyReaderKind kind, int result);

 private:
  ReplyResult readLogin(int ch, const std::uint8_t* f, ReplyResult r);
  void readKeepalive(int ch, const std::uint8_t* f);
  void readMotion(int ch, const std::uint8_t* f);
  void logResult(int ch, const ReplyResult& r);

  SessionState& state_;
  ReplyReaderKind kind_;
};

}  // namespace vyx
