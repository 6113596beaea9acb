// The DVR's side of the "VYXC" control commands carried in GET_PARAMETER
// bodies: decodes a request body field by field and builds the reply body.
//
// Request and reply bodies start with the same 16-byte envelope, integers
// little-endian: magic "VYXC", length of the whole body, code, 1, protocol
// version, 0, session value. A reply's byte 16 is the command's result; the
// reply record follows from byte 17 (REPLY_LOGIN) or byte 20 (all others).
//
// Stateless apart from the options: the connection passes its state in and
// applies the outcome. Used by one connection's receive thread at a time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/byte_order.h"
#include "options.h"
#include "search_command.h"
#include "status_script.h"

namespace vyx::dvrsim {

class RecordingStore;

namespace code {
inline constexpr int kAskLogin = 0x10, kReplyLogin = 0x11;
inline constexpr int kAskKeepAlive = 0x13, kReplyKeepAlive = 0x14;
inline constexpr int kAskLiveTransfer = 0x16, kReplyLiveTransfer = 0x18;
inline constexpr int kAskSearchTransfer = 0x19, kReplySearchTransfer = 0x20;
inline constexpr int kAskStorLogDate = 0x21, kReplyStorLogDate = 0x22;
inline constexpr int kAskStorLogInfo = 0x23, kReplyStorLogInfo = 0x24;
inline constexpr int kAskPtzControl = 0x25, kReplyPtzControl = 0x26;
inline constexpr int kAskBackup = 0x27;
inline constexpr int kAskAlarmOut = 0x29, kReplyAlarmOut = 0x30;
inline constexpr int kAskAudioTransfer = 0x31, kReplyAudioTransfer = 0x32;
}  // namespace code

// Name of a request or reply code ("ASK_LOGIN"), or "UNKNOWN".
const char* controlCodeName(int code);

// Seconds since 1970 with their UTC date and time: "1262304000(2010-01-01T00:00:00)".
std::string timeText(std::int64_t t);

// Login refusal results of REPLY_LOGIN.
inline constexpr int kLoginWrongId = -2;
inline constexpr int kLoginWrongPassword = -3;

// What the command may look at.
struct ControlContext {
  bool loggedIn = false;
  bool open = false;             // --open: commands need no login
  bool streaming = false;        // video is being sent on the connection
  bool audio = false;            // an audio stream is set up
  std::int64_t liveSeconds = 0;  // seconds since the connection logged in
  bool refuseLogin = false;      // fault: an ASK_LOGIN is refused as with a wrong password
  bool playbackSession = false;  // playback connections joined the envelope's session
  ChannelStatus status;          // the channel's scripted status now (REPLY_KEEPALIVE)
  // The request broke the protocol and a strict DVR refuses it: decoded and
  // logged, but answered with result -1 and no event.
  bool refuse = false;
};

struct ControlOutcome {
  enum class Event { None, LoginAccepted, LoginRefused, LiveTransfer, KeepAlive, Ptz, SearchTransfer };
  Event event = Event::None;
  std::vector<std::uint8_t> reply;             // reply body; empty: answer without a control body
  std::string fields;                          // decoded request fields for the log, passwords masked
  std::size_t maskOffset = 0, maskLength = 0;  // body bytes to mask in logs
  int result = 0;
  bool video = false;  // ASK_LIVETRANSFER: the video field
  int ptzCmd = 0, ptzPreset = 0;
  SearchCommand search;  // ASK_SEARCHTRANSFER, applied when result is 0
  // Decoded envelope.
  int code = -1;
  std::uint32_t length = 0;
  int version = -1;
  std::int32_t session = 0;
};

class ControlHandler {
 public:
  // store: the recordings the calendar commands answer from; without one
  // they are refused (result -1).
  explicit ControlHandler(const DvrSimOptions& options, const RecordingStore* store = nullptr)
      : options_(options), store_(store) {}

  // Whether a body is a control body (starts with "VYXC").
  static bool isControlBody(ByteView body);

  ControlOutcome handle(ByteView body, const ControlContext& ctx) const;

  // A reply body: envelope with the reply code, the result at byte 16, the rest 0.
  std::vector<std::uint8_t> replyEnvelope(int replyCode, std::size_t length, std::int32_t session,
                                          int result) const;

  // The "VYXV" motion event: a 144-byte body with the mask at offset 136.
  std::vector<std::uint8_t> motionEvent(std::uint16_t mask, std::int32_t session) const;

 private:
  void login(ByteView body, bool refuse, ControlOutcome& out) const;
  int checkUser(ByteView body) const;
  void searchTransfer(ByteView body, bool allowed, ControlOutcome& out) const;
  void logDate(ByteView body, bool allowed, ControlOutcome& out) const;
  void logInfo(ByteView body, bool allowed, ControlOutcome& out) const;

  const DvrSimOptions& options_;
  const RecordingStore* store_;
};

}  // namespace vyx::dvrsim
