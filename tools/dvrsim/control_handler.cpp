/*
 * Turns one "VYXC" control body into a ControlOutcome: the reply bytes, the event the caller
 * should act on, and a text line of decoded fields. The request and reply share a little-endian
 * envelope: magic at 0, total length at 4, command code at 8, version at 10, session at 12, and
 * the reply's signed result at 16. handle() reads that envelope, then hands the body to a
 * per-command builder: login, keep-alive, live transfer, PTZ, alarm out, audio, search transfer,
 * or one of the two recording-log queries. A refused request is handled last, so it overrides
 * whatever reply the builder made. The only state read is options_ and the optional store_, so
 * handle() changes nothing between calls.
 */
#include "control_handler.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/ptz_codes.h"
#include "recording_store.h"

namespace vyx::dvrsim {
namespace {

// Bodies shorter than kEnvelope bytes are flagged "short-envelope". The login id sits at bytes
// 16..35 and the password at 36..55, each kCredentialWidth bytes wide.
constexpr std::size_t kEnvelope = 16;
constexpr std::size_t kIdOffset = 16, kPasswordOffset = 36, kCredentialWidth = 20;

// A zero-padded text field of a request body, up to its first NUL.
std::string textField(ByteView body, std::size_t off, std::size_t width) {
  // Stops at width bytes, at the end of the body, or at a NUL. So "admin" followed by zeros gives
  // "admin", and an offset past the body gives an empty string.
  std::string s;
  for (std::size_t i = 0; i < width; ++i) {
    if (!body.has(off + i, 1)) break;
    std::uint8_t c = body.u8(off + i);
    if (c == 0) break;
    s.push_back(static_cast<char>(c));
  }
  return s;
}

// Escapes control bytes, bytes above 0x7e, quote and backslash as \xNN. This keeps the quoted user
// field on one line; a tab becomes "\x09".
std::string printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

std::string hexByte(int v) {
  char b[8];
  // Masking to the low byte keeps the text two digits wide; -1 prints as "0xff".
  std::snprintf(b, sizeof b, "0x%02x", v & 0xff);
  return b;
}

std::string hex32(std::uint32_t v, int digits) {
  char b[16];
  // digits is a minimum width with zero padding, so hex32(5, 4) gives "0x0005". Wider values still
  // print in full.
  std::snprintf(b, sizeof b, "0x%0*x", digits, v);
  return b;
}

// Lengths of the two forms of ASK_SEARCHTRANSFER.
constexpr std::uint32_t kSearchOldLength = 28, kSearchNewLength = 36;

}  // namespace

std::string timeText(std::int64_t t) {
  // Formats seconds since the epoch as UTC next to the raw number: 0 gives
  // "0(1970-01-01T00:00:00)".
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char b[64];
  std::snprintf(b, sizeof b, "%lld(%04d-%02d-%02dT%02d:%02d:%02d)", static_cast<long long>(t),
                tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return b;
}

// Codes not listed here, including reply codes from other devices, map to "UNKNOWN".
const char* controlCodeName(int c) {
  switch (c) {
    case code::kAskLogin:
      return "ASK_LOGIN";
    case code::kReplyLogin:
      return "REPLY_LOGIN";
    case code::kAskKeepAlive:
      return "ASK_KEEPALIVE";
    case code::kReplyKeepAlive:
      return "REPLY_KEEPALIVE";
    case code::kAskLiveTransfer:
      return "ASK_LIVETRANSFER";
    case code::kReplyLiveTransfer:
      return "REPLY_LIVETRANSFER";
    case code::kAskSearchTransfer:
      return "ASK_SEARCHTRANSFER";
    case code::kReplySearchTransfer:
      return "REPLY_SEARCHTRANSFER";
    case code::kAskStorLogDate:
      return "ASK_STORLOGDATE";
    case code::kReplyStorLogDate:
      return "REPLY_STORLOGDATE";
    case code::kAskStorLogInfo:
      return "ASK_STORLOGINFO";
    case code::kReplyStorLogInfo:
      return "REPLY_STORLOGINFO";
    case code::kAskPtzControl:
      return "ASK_PTZCONTROL";
    case code::kReplyPtzControl:
      return "REPLY_PTZCONTROL";
    case code::kAskBackup:
      return "ASK_BACKUP";
    case code::kAskAlarmOut:
      return "ASK_ALARMOUT";
    case code::kReplyAlarmOut:
      return "REPLY_ALARMOUT";
    case code::kAskAudioTransfer:
      return "ASK_AUDIOTRANSFER";
    case code::kReplyAudioTransfer:
      return "REPLY_AUDIOTRANSFER";
    default:
      return "UNKNOWN";
  }
}

bool ControlHandler::isControlBody(ByteView body) {
  // A body shorter than four bytes is never a control body.
  return body.has(0, 4) && std::memcmp(body.data(), "VYXC", 4) == 0;
}

std::vector<std::uint8_t> ControlHandler::replyEnvelope(int replyCode, std::size_t length,
                                                        std::int32_t session, int result) const {
  // The reply is never shorter than 20 bytes. The length field at byte 4 holds the real size, so
  // asking for 8 bytes gives 20 and a length of 20. Bytes 17..19 stay zero unless a builder fills
  // them.
  std::vector<std::uint8_t> b(length < 20 ? 20 : length, 0);
  std::memcpy(b.data(), "VYXC", 4);
  putLe32(&b[4], static_cast<std::uint32_t>(b.size()));
  b[8] = static_cast<std::uint8_t>(replyCode);
  b[9] = 1;
  b[10] = static_cast<std::uint8_t>(options_.protocolVersion);
  b[11] = 0;
  putLe32(&b[12], static_cast<std::uint32_t>(session));
  // The result is stored as a signed byte, so -1 goes out as 0xff.
  b[16] = static_cast<std::uint8_t>(static_cast<std::int8_t>(result));
  return b;
}

std::vector<std::uint8_t> ControlHandler::motionEvent(std::uint16_t mask, std::int32_t session) const {
  // A 144-byte envelope with code 0 and result 0, renamed "VYXV", with the 16-bit mask
  // little-endian at bytes 136..137.
  std::vector<std::uint8_t> b = replyEnvelope(0, 144, session, 0);
  std::memcpy(b.data(), "VYXV", 4);
  putLe16(&b[136], mask);
  return b;
}

int ControlHandler::checkUser(ByteView body) const {
  std::string id = textField(body, kIdOffset, kCredentialWidth);
  std::string password = textField(body, kPasswordOffset, kCredentialWidth);
  // Only the first user whose id matches decides the outcome. If that user's password is wrong, a
  // later user with the same id and the right password is never tried. Ids and passwords longer
  // than 20 characters are compared by their first 20.
  for (const auto& u : options_.users) {
    if (u.id.substr(0, kCredentialWidth) != id) continue;
    return u.password.substr(0, kCredentialWidth) == password ? 0 : kLoginWrongPassword;
  }
  return kLoginWrongId;
}

void ControlHandler::login(ByteView body, bool refuse, ControlOutcome& out) const {
  std::string id = textField(body, kIdOffset, kCredentialWidth);
  // Only the password's length goes into the fields; its text is never copied out.
  std::size_t pwLen = textField(body, kPasswordOffset, kCredentialWidth).size();
  // Records where the password field lies (bytes 36..55) in out.maskOffset and out.maskLength.
  out.maskOffset = kPasswordOffset;
  out.maskLength = kCredentialWidth;
  // Precedence: a refused login is a wrong password, otherwise a forced result if one is
  // configured, otherwise the real user check.
  out.result = refuse                       ? kLoginWrongPassword
               : options_.forcedLoginResult ? *options_.forcedLoginResult
                                            : checkUser(body);
  out.fields += " user=\"" + printable(id) + "\" password=<" + std::to_string(pwLen) + " bytes>";
  // REPLY_LOGIN: 16 result, 17 device_type, 18 oem_type, 19 max_channel,
  // 20 user_rights, 21 reserved, 22..23 web_port.
  out.reply = replyEnvelope(code::kReplyLogin, 24, out.session, out.result);
  // Any result of 0 or more counts as accepted, a forced positive one included. Only then are the
  // device bytes filled; byte 21 stays zero.
  if (out.result >= 0) {
    out.event = ControlOutcome::Event::LoginAccepted;
    out.reply[17] = static_cast<std::uint8_t>(options_.deviceType);
    out.reply[18] = static_cast<std::uint8_t>(options_.oemType);
    out.reply[19] = static_cast<std::uint8_t>(options_.maxChannel);
    out.reply[20] = static_cast<std::uint8_t>(options_.userRights);
    putLe16(&out.reply[22], static_cast<std::uint16_t>(options_.webPort));
  } else {
    out.event = ControlOutcome::Event::LoginRefused;
  }
}

ControlOutcome ControlHandler::handle(ByteView body, const ControlContext& ctx) const {
  ControlOutcome out;
  // Fields are taken from the body's own envelope. The declared length is compared with the real
  // size below but never trusted over it.
  out.length = body.le32(4);
  out.code = body.u8(8);
  out.version = body.u8(10);
  out.session = body.sle32(12);
  out.fields = "vyxc=" + hexByte(out.code) + "(" + controlCodeName(out.code) +
               ") len=" + std::to_string(out.length) + " ver=" + std::to_string(out.version) +
               " session=" + std::to_string(out.session);
  if (out.length != body.size()) out.fields += " length-mismatch(body=" + std::to_string(body.size()) + ")";
  if (!body.has(0, kEnvelope)) out.fields += " short-envelope";
  // Live transfer and the log queries need a login, unless the server is open.
  bool allowed = ctx.loggedIn || ctx.open;

  switch (out.code) {
    case code::kAskLogin:
      login(body, ctx.refuseLogin, out);
      break;
    case code::kAskKeepAlive: {
      // tKEEP_ALIVE from byte 20: live_time (4), video, select, sensor, motion,
      // audio, alarm, record, reserved2 (1 each), hdd_space (4). Motion,
      // alarm, record and hdd_space are the scripted status; a lost camera
      // sends no video, so its video byte is 0.
      out.event = ControlOutcome::Event::KeepAlive;
      out.reply = replyEnvelope(code::kReplyKeepAlive,
                                static_cast<std::size_t>(options_.keepAliveReplyLength), out.session, 0);
      putLe32(&out.reply[20], static_cast<std::uint32_t>(ctx.liveSeconds));
      // The video byte is 1 only while streaming with no video loss. Select and sensor (bytes 25,
      // 26) and reserved2 (31) stay zero.
      out.reply[24] = ctx.streaming && !ctx.status.videoLoss ? 1 : 0;
      out.reply[27] = static_cast<std::uint8_t>(ctx.status.motion);
      out.reply[28] = ctx.audio ? 1 : 0;
      out.reply[29] = static_cast<std::uint8_t>(ctx.status.alarm);
      out.reply[30] = static_cast<std::uint8_t>(ctx.status.record);
      // hdd_space is written only when the configured reply length has room for it.
      if (out.reply.size() >= 36) putLe32(&out.reply[32], ctx.status.hdd);
      out.fields += " video=" + std::to_string(out.reply[24]) + " motion=" + std::to_string(out.reply[27]) +
                    " alarm=" + std::to_string(out.reply[29]) + " record=" + std::to_string(out.reply[30]) +
                    " hdd_space=" + std::to_string(ctx.status.hdd);
      break;
    }
    case code::kAskLiveTransfer:
      out.event = ControlOutcome::Event::LiveTransfer;
      out.video = body.u8(16) != 0;
      // A refusal sets the result to -1 but still reports the LiveTransfer event and the video
      // flag, so a caller must check out.result before switching video.
      out.result = allowed ? 0 : -1;
      out.fields += " video=" + std::to_string(body.u8(16));
      if (!allowed) out.fields += " refused=not-logged-in";
      // REPLY_LIVETRANSFER: the request's four parameter bytes echoed from byte 20.
      out.reply = replyEnvelope(code::kReplyLiveTransfer, 24, out.session, out.result);
      // Copies request bytes 16..19 to reply bytes 20..23.
      for (int i = 0; i < 4; ++i)
        out.reply[20 + static_cast<std::size_t>(i)] = body.u8(16 + static_cast<std::size_t>(i));
      break;
    case code::kAskPtzControl:
      out.event = ControlOutcome::Event::Ptz;
      out.ptzCmd = body.u8(16);
      out.ptzPreset = body.u8(17);
      out.fields += " cmd=" + std::to_string(out.ptzCmd) + "(" + ptz::name(out.ptzCmd) +
                    ") preset=" + std::to_string(out.ptzPreset);
      // PTZ always answers 0 and echoes the command and preset into bytes 20 and 21.
      out.reply = replyEnvelope(code::kReplyPtzControl, 24, out.session, 0);
      out.reply[20] = static_cast<std::uint8_t>(out.ptzCmd);
      out.reply[21] = static_cast<std::uint8_t>(out.ptzPreset);
      break;
    case code::kAskAlarmOut:
      out.reply = replyEnvelope(code::kReplyAlarmOut, 20, out.session, 0);
      break;
    case code::kAskAudioTransfer:
      out.result = options_.audio ? 0 : -1;
      out.reply = replyEnvelope(code::kReplyAudioTransfer, 20, out.session, out.result);
      break;
    case code::kAskSearchTransfer:
      // Search also needs the connection to be in a playback session.
      searchTransfer(body, allowed && ctx.playbackSession, out);
      break;
    case code::kAskStorLogDate:
      logDate(body, allowed, out);
      break;
    case code::kAskStorLogInfo:
      logInfo(body, allowed, out);
      break;
    default:
      // No reply is built, so the refusal block and the result field below are both skipped.
      out.fields += " unanswered";
      break;
  }
  // Runs after the builder, so ctx.refuse overrides any result. The reply code is read back from
  // the built reply's byte 8. Clearing the event stops the caller acting on the command: a refused
  // login is neither accepted nor refused.
  if (ctx.refuse && !out.reply.empty()) {
    // The command's reply with result -1, as long as a refused one of its kind.
    const std::size_t length = out.code == code::kAskLogin || out.code == code::kAskStorLogDate ? 24
                               : out.code == code::kAskStorLogInfo                              ? 28
                                                                                                : 20;
    out.reply = replyEnvelope(out.reply[8], length, out.session, -1);
    out.result = -1;
    out.event = ControlOutcome::Event::None;
    out.fields += " refused=protocol-error";
  }
  // Commands that got no reply show no result.
  if (!out.reply.empty()) out.fields += " result=" + std::to_string(out.result);
  return out;
}

// ASK_SEARCHTRANSFER, old form (28 bytes): 16 begin_time (4), 20 end_time
// (4), 24 cmd, 25 reserved1, 26 avi_backup, 27 reserved2. New form (36
// bytes): 16 begin_time, 20 end_time, 24 cmd, 25 is_seek, 26
// is_iframe_only, 27 reserved, 28 channel_mask (4), 32..35 zero. The form is
// told by the envelope's length. REPLY_SEARCHTRANSFER: 20 bytes, the result.
void ControlHandler::searchTransfer(ByteView body, bool allowed, ControlOutcome& out) const {
  SearchCommand& c = out.search;
  // The form is chosen by declared length alone. A 40-byte request is read as the new form and
  // also flagged unexpected-length. For the old form, isSeek, isIframeOnly and channelMask keep
  // SearchCommand's defaults.
  c.newForm = out.length >= kSearchNewLength;
  c.beginTime = body.le32(16);
  c.endTime = body.le32(20);
  c.cmd = body.u8(24);
  // begin is shown with its date, end only as its raw number.
  out.fields += std::string(" form=") + (c.newForm ? "new" : "old") + " begin=" + timeText(c.beginTime) +
                " end=" + std::to_string(c.endTime) + " cmd=" + std::to_string(c.cmd) + "(" +
                playStateName(c.cmd) + ")";
  if (c.newForm) {
    c.isSeek = body.u8(25);
    c.isIframeOnly = body.u8(26);
    c.channelMask = body.le32(28);
    out.fields += " is_seek=" + std::to_string(c.isSeek) + " is_iframe_only=" + std::to_string(c.isIframeOnly) +
                  " reserved=" + std::to_string(body.u8(27)) + " channel_mask=" + hex32(c.channelMask, 4);
  } else {
    out.fields += " reserved1=" + std::to_string(body.u8(25)) + " avi_backup=" + std::to_string(body.u8(26)) +
                  " reserved2=" + std::to_string(body.u8(27));
  }
  if (out.length != kSearchOldLength && out.length != kSearchNewLength) out.fields += " unexpected-length";
  // A protocol version above 7 expects the new form. A mismatch is only logged; it does not change
  // the result.
  if (c.newForm != (options_.protocolVersion > 7))
    out.fields += " form-mismatch(version=" + std::to_string(options_.protocolVersion) + ")";
  if (!allowed) out.fields += " refused=no-playback-session";
  if (!knownPlayState(c.cmd)) out.fields += " refused=unknown-cmd";
  // Both refusals can be logged at once. The result is 0 only when allowed with a known cmd, and
  // only then is the event set.
  out.result = allowed && knownPlayState(c.cmd) ? 0 : -1;
  if (out.result == 0) out.event = ControlOutcome::Event::SearchTransfer;
  out.reply = replyEnvelope(code::kReplySearchTransfer, 20, out.session, out.result);
}

// ASK_STORLOGDATE: 16 month (4), the first day of the month at 00:00.
// REPLY_STORLOGDATE: 24 bytes, 20 day_mask (4).
void ControlHandler::logDate(ByteView body, bool allowed, ControlOutcome& out) const {
  const std::uint32_t month = body.le32(16);
  // Without a store the result is -1. The mask is then 0 and store_ is never read, so a missing
  // store cannot be dereferenced.
  out.result = allowed && store_ ? 0 : -1;
  out.reply = replyEnvelope(code::kReplyStorLogDate, 24, out.session, out.result);
  const std::uint32_t mask = out.result == 0 ? store_->dayMask(month) : 0;
  putLe32(&out.reply[20], mask);
  out.fields += " month=" + timeText(month) + " day_mask=" + hex32(mask, 8);
}

// ASK_STORLOGINFO: 16 day (4), the day at 00:00. REPLY_STORLOGINFO: 778
// bytes, 20 dls_begin (4), 24 dls_end (4), 28..777 the day's time line.
void ControlHandler::logInfo(ByteView body, bool allowed, ControlOutcome& out) const {
  const std::uint32_t day = body.le32(16);
  out.fields += " day=" + timeText(day);
  out.result = allowed && store_ ? 0 : -1;
  // A refused query gets a 28-byte reply with zero dls fields and no time line.
  if (out.result != 0) {
    out.reply = replyEnvelope(code::kReplyStorLogInfo, 28, out.session, out.result);
    return;
  }
  // The success reply has room for the whole time line after the two dls words.
  out.reply = replyEnvelope(code::kReplyStorLogInfo, 28 + RecordingStore::kTimeLineSlots, out.session, 0);
  auto [dlsBegin, dlsEnd] = store_->dlsWindow(day);
  putLe32(&out.reply[20], static_cast<std::uint32_t>(dlsBegin));
  putLe32(&out.reply[24], static_cast<std::uint32_t>(dlsEnd));
  auto line = store_->timeLine(day);
  std::memcpy(&out.reply[28], line.data(), line.size());
  int slots = 0;
  // Counts the time-line bytes that are nonzero; a day with three such bytes logs
  // recorded_slots=3.
  for (auto b : line) slots += b ? 1 : 0;
  out.fields += " dls_begin=" + std::to_string(dlsBegin) + " dls_end=" + std::to_string(dlsEnd) +
                " recorded_slots=" + std::to_string(slots);
}

}  // namespace vyx::dvrsim
