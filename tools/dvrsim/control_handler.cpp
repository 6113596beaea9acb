#include "control_handler.h"

#include <cstdio>
#include <cstring>

#include "common/ptz_codes.h"

namespace vyx::dvrsim {
namespace {

constexpr std::size_t kEnvelope = 16;
constexpr std::size_t kIdOffset = 16, kPasswordOffset = 36, kCredentialWidth = 20;

// A zero-padded text field of a request body, up to its first NUL.
std::string textField(ByteView body, std::size_t off, std::size_t width) {
  std::string s;
  for (std::size_t i = 0; i < width; ++i) {
    if (!body.has(off + i, 1)) break;
    std::uint8_t c = body.u8(off + i);
    if (c == 0) break;
    s.push_back(static_cast<char>(c));
  }
  return s;
}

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
  std::snprintf(b, sizeof b, "0x%02x", v & 0xff);
  return b;
}

}  // namespace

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
  return body.has(0, 4) && std::memcmp(body.data(), "VYXC", 4) == 0;
}

std::vector<std::uint8_t> ControlHandler::replyEnvelope(int replyCode, std::size_t length,
                                                        std::int32_t session, int result) const {
  std::vector<std::uint8_t> b(length < 20 ? 20 : length, 0);
  std::memcpy(b.data(), "VYXC", 4);
  putLe32(&b[4], static_cast<std::uint32_t>(b.size()));
  b[8] = static_cast<std::uint8_t>(replyCode);
  b[9] = 1;
  b[10] = static_cast<std::uint8_t>(options_.protocolVersion);
  b[11] = 0;
  putLe32(&b[12], static_cast<std::uint32_t>(session));
  b[16] = static_cast<std::uint8_t>(static_cast<std::int8_t>(result));
  return b;
}

std::vector<std::uint8_t> ControlHandler::motionEvent(std::uint16_t mask, std::int32_t session) const {
  std::vector<std::uint8_t> b = replyEnvelope(0, 144, session, 0);
  std::memcpy(b.data(), "VYXV", 4);
  putLe16(&b[136], mask);
  return b;
}

int ControlHandler::checkUser(ByteView body) const {
  std::string id = textField(body, kIdOffset, kCredentialWidth);
  std::string password = textField(body, kPasswordOffset, kCredentialWidth);
  for (const auto& u : options_.users) {
    if (u.id.substr(0, kCredentialWidth) != id) continue;
    return u.password.substr(0, kCredentialWidth) == password ? 0 : kLoginWrongPassword;
  }
  return kLoginWrongId;
}

void ControlHandler::login(ByteView body, bool refuse, ControlOutcome& out) const {
  std::string id = textField(body, kIdOffset, kCredentialWidth);
  std::size_t pwLen = textField(body, kPasswordOffset, kCredentialWidth).size();
  out.maskOffset = kPasswordOffset;
  out.maskLength = kCredentialWidth;
  out.result = refuse                       ? kLoginWrongPassword
               : options_.forcedLoginResult ? *options_.forcedLoginResult
                                            : checkUser(body);
  out.fields += " user=\"" + printable(id) + "\" password=<" + std::to_string(pwLen) + " bytes>";
  // REPLY_LOGIN: 16 result, 17 device_type, 18 oem_type, 19 max_channel,
  // 20 user_rights, 21 reserved, 22..23 web_port.
  out.reply = replyEnvelope(code::kReplyLogin, 24, out.session, out.result);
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
  out.length = body.le32(4);
  out.code = body.u8(8);
  out.version = body.u8(10);
  out.session = body.sle32(12);
  out.fields = "vyxc=" + hexByte(out.code) + "(" + controlCodeName(out.code) +
               ") len=" + std::to_string(out.length) + " ver=" + std::to_string(out.version) +
               " session=" + std::to_string(out.session);
  if (out.length != body.size()) out.fields += " length-mismatch(body=" + std::to_string(body.size()) + ")";
  if (!body.has(0, kEnvelope)) out.fields += " short-envelope";
  bool allowed = ctx.loggedIn || ctx.open;

  switch (out.code) {
    case code::kAskLogin:
      login(body, ctx.refuseLogin, out);
      break;
    case code::kAskKeepAlive: {
      // tKEEP_ALIVE from byte 20: live_time (4), video, select, sensor, motion,
      // audio, alarm, record, reserved2 (1 each), hdd_space (4).
      out.event = ControlOutcome::Event::KeepAlive;
      out.reply = replyEnvelope(code::kReplyKeepAlive,
                                static_cast<std::size_t>(options_.keepAliveReplyLength), out.session, 0);
      putLe32(&out.reply[20], static_cast<std::uint32_t>(ctx.liveSeconds));
      out.reply[24] = ctx.streaming ? 1 : 0;
      out.reply[28] = ctx.audio ? 1 : 0;
      if (out.reply.size() >= 36) putLe32(&out.reply[32], 1000000);  // hdd_space
      break;
    }
    case code::kAskLiveTransfer:
      out.event = ControlOutcome::Event::LiveTransfer;
      out.video = body.u8(16) != 0;
      out.result = allowed ? 0 : -1;
      out.fields += " video=" + std::to_string(body.u8(16));
      if (!allowed) out.fields += " refused=not-logged-in";
      // REPLY_LIVETRANSFER: the request's four parameter bytes echoed from byte 20.
      out.reply = replyEnvelope(code::kReplyLiveTransfer, 24, out.session, out.result);
      for (int i = 0; i < 4; ++i)
        out.reply[20 + static_cast<std::size_t>(i)] = body.u8(16 + static_cast<std::size_t>(i));
      break;
    case code::kAskPtzControl:
      out.event = ControlOutcome::Event::Ptz;
      out.ptzCmd = body.u8(16);
      out.ptzPreset = body.u8(17);
      out.fields += " cmd=" + std::to_string(out.ptzCmd) + "(" + ptz::name(out.ptzCmd) +
                    ") preset=" + std::to_string(out.ptzPreset);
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
    // No recordings: the playback commands are answered with result -1.
    case code::kAskSearchTransfer:
      out.result = -1;
      out.reply = replyEnvelope(code::kReplySearchTransfer, 20, out.session, -1);
      break;
    case code::kAskStorLogDate:
      out.result = -1;
      out.reply = replyEnvelope(code::kReplyStorLogDate, 24, out.session, -1);
      break;
    case code::kAskStorLogInfo:
      out.result = -1;
      out.reply = replyEnvelope(code::kReplyStorLogInfo, 28, out.session, -1);
      break;
    default:
      out.fields += " unanswered";
      break;
  }
  if (!out.reply.empty()) out.fields += " result=" + std::to_string(out.result);
  return out;
}

}  // namespace vyx::dvrsim
