/*
 * Decodes a control reply body into a channel's records, in one of three reader kinds that differ
 * in their log lines, their login refusal texts and whether the magic is checked. read clamps the
 * body to its Content-Length and copies it into a zero-filled fixed buffer. The loop kinds first
 * divert "VYXV" bodies to readMotion. Otherwise read dispatches on the reply code in byte 8:
 * readLogin, readKeepalive, the log-date and log-info stores, or logging alone. Every record write
 * goes through SessionState::withChannel, and publishStatus follows each keepalive and motion
 * event.
 */
#include "session/control_reply_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/log.h"
#include "session/protocol_codes.h"
#include "session/rtsp_text.h"

namespace vyx {
namespace {

// The furthest field any reply is read at: REPLY_STORLOGINFO's time line ends
// at byte 777; the motion mask of "VYXV" lies at 136..137.
constexpr std::size_t kFieldSpan = 28 + kTimeLineBytes;

// Both receive-loop kinds check the magic and divert motion events; only the synchronous kind
// skips this.
bool isLoop(ReplyReaderKind k) {
  return k != ReplyReaderKind::Synchronous;
}

}  // namespace

// Maps a negative login result to the text stored as the error string. -9 has its own text only
// for the playback loop; every other unlisted value falls through to the unsupported text.
const char* ControlReplyReader::refusalText(ReplyReaderKind kind, int result) {
  switch (result) {
    case -1:
      return "Invalid device";
    case -2:
      return "Invalid ID";
    case -3:
      return "Invalid Password";
    case -4:
      return "Max connection";
    case -5:
      return "Local user access";
    case -6:
      return "Another user access";
    case -7:
      return "Client access off";
    case -9:
      if (kind == ReplyReaderKind::PlaybackLoop) return "Device not ready...";
      break;
  }
  return "Unsupported DVR";
}

// Same mapping as refusalText, but with the loops' log wording; readLogin calls it only for the
// loop kinds.
const char* ControlReplyReader::refusalLogLine(ReplyReaderKind kind, int result) {
  switch (result) {
    case -1:
      return "Invalid device or wrong channel...";
    case -2:
      return "ID is incorrect...";
    case -3:
      return "Password is incorrect...";
    case -4:
      return "Max client connection...";
    case -5:
      return "Local priority user access...";
    case -6:
      return "Remote priority user access...";
    case -7:
      return "Client access off...";
    case -9:
      if (kind == ReplyReaderKind::PlaybackLoop) return "Device not ready...";
      break;
  }
  return "Unsupported DVR...";
}

ReplyResult ControlReplyReader::read(int ch, std::string_view head, ByteView body) {
  ReplyResult r;
  if (!SessionState::validChannel(ch)) return r;
  // Clamping to the smaller of Content-Length and the bytes received ignores anything after the
  // body and reads a short receive only as far as it arrived. A Content-Length of 0 returns
  // NotControl at once.
  const std::size_t length = std::min(rtsp::contentLength(head), body.size());
  if (length == 0) return r;
  const ByteView b(body.data(), length);

  // Only the synchronous kind logs the body, and it logs it after passing it through
  // rtsp::printable.
  if (kind_ == ReplyReaderKind::Synchronous) {
    std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
    std::string_view shown = rtsp::printable(text);
    VYX_LOG(Session, "<<p>> %.*s", static_cast<int>(shown.size()), shown.data());
  }

  // Every field is read from a zero-filled copy of the body, so a body shorter
  // than its code's fields reads as far as its bytes go and the rest as 0.
  std::array<std::uint8_t, kFieldSpan> f{};
  // Example: a 24-byte REPLY_STORLOGDATE body puts day_mask in f[20..23] and leaves f[24..] zero.
  // A body longer than kFieldSpan is cut at kFieldSpan.
  b.copy(0, f.data(), f.size());

  if (isLoop(kind_)) {
    // Motion is checked before the control magic. The size test keeps a body shorter than four
    // bytes from matching against the zero-filled tail of the copy.
    if (b.size() >= 4 && std::memcmp(f.data(), kMotionMagic, 4) == 0) {
      readMotion(ch, f.data());
      state_.publishStatus(ch);
      r.status = ReplyStatus::Handled;
      r.motionEvent = true;
      return r;
    }
    // In the loop kinds, a body without either magic returns NotControl with code 0. The
    // synchronous kind reads any body as a control reply.
    if (b.size() < 4 || std::memcmp(f.data(), kControlMagic, 4) != 0) return r;
  }

  r.status = ReplyStatus::Handled;
  // Code and result are single signed bytes. Example: result byte 0xFD reads as -3, which
  // refusalText maps to "Invalid Password".
  r.code = static_cast<std::int8_t>(f[8]);
  r.result = static_cast<std::int8_t>(f[16]);
  switch (r.code) {
    case REPLY_LOGIN:
      // Login returns here directly; it does its own logging and skips logResult.
      return readLogin(ch, f.data(), r);
    case REPLY_KEEPALIVE:
      readKeepalive(ch, f.data());
      // publishStatus runs even when readKeepalive rejected the length and changed nothing.
      state_.publishStatus(ch);
      break;
    case REPLY_STORLOGDATE:
      state_.withChannel(ch, [&](ChannelRecords& rec) {
        rec.m_logdateParam.day_mask = static_cast<std::int32_t>(getLe32(&f[20]));
      });
      break;
    case REPLY_STORLOGINFO:
      state_.withChannel(ch, [&](ChannelRecords& rec) {
        tLOGINFO_PARAM& info = rec.m_loginfoParam;
        info.dls_begin = static_cast<std::int32_t>(getLe32(&f[20]));
        info.dls_end = static_cast<std::int32_t>(getLe32(&f[24]));
        // The time-line buffer is allocated on first use and reused afterwards. Its bytes come
        // from body offset 28, and they are zero wherever the body stops short.
        if (!info.time_line) info.time_line = std::make_unique<TimeLine>();
        std::memcpy(info.time_line->data(), &f[28], kTimeLineBytes);
      });
      break;
    default:
      break;
  }
  logResult(ch, r);
  return r;
}

ReplyResult ControlReplyReader::readLogin(int ch, const std::uint8_t* f, ReplyResult r) {
  const bool sync = kind_ == ReplyReaderKind::Synchronous;
  if (sync)
    VYX_LOG(Session, "[%d] REPLY_LOGIN", ch);
  else
    VYX_LOG(Session, "[%ld] REPLY_LOGIN", static_cast<long>(ch));

  // A refusal stores its text as the error string and reports the code through loginRefused. The
  // stored login parameters are not touched on this path.
  if (r.result < 0) {
    r.status = ReplyStatus::LoginRefused;
    r.refusal = refusalText(kind_, r.result);
    if (sync) {
      VYX_LOG(Session, "Connect failed... error_code : %d", r.result);
    } else {
      VYX_LOG(Session, "Connect failed... error_code:%d", r.result);
      VYX_LOG(Session, "%s", refusalLogLine(kind_, r.result));
    }
    state_.setErrorString(r.refusal);
    state_.loginRefused(r.result);
    return r;
  }

  tLOGIN_PARAM login;  // the fields the reply does not carry stay 0
  login.device_type = f[17];
  login.oem_type = f[18];
  login.max_channel = f[19];
  login.user_rights = f[20];
  // web_port is read little-endian from bytes 22..23; byte 21 is not read.
  login.web_port = getLe16(&f[22]);
  state_.withChannel(ch, [&](ChannelRecords& rec) { rec.m_loginParam = login; });
  // countLogin runs after the parameters are stored; its result appears only in the synchronous
  // log line.
  const std::uint32_t count = state_.countLogin();

  if (sync) {
    VYX_LOG(Session, "[%d]device type : %d\n", ch, login.device_type);
    VYX_LOG(Session, "[%d]oem type : %d\n", ch, login.oem_type);
    VYX_LOG(Session, "[ch:%d]connect_success: %d", ch, static_cast<int>(count));
  } else {
    VYX_LOG(Session, "[%ld]device type : %d\n", static_cast<long>(ch), login.device_type);
    VYX_LOG(Session, "[%ld]oem type : %d\n", static_cast<long>(ch), login.oem_type);
    if (kind_ == ReplyReaderKind::PlaybackLoop)
      VYX_LOG(Session, "########## user rights : %d\n", login.user_rights);
  }
  return r;
}

// REPLY_KEEPALIVE: envelope length 36 carries the whole tKEEP_ALIVE at 20..35,
// length 32 the record without hdd_space; any other length copies nothing.
void ControlReplyReader::readKeepalive(int ch, const std::uint8_t* f) {
  // The envelope length at bytes 4..7 picks the form. Example: with 32, bytes 20..31 fill
  // live_time through reserved2, and the hdd_space from an earlier keepalive stays.
  const std::uint32_t length = getLe32(f + 4);
  if (length != 36 && length != 32) return;
  state_.withChannel(ch, [&](ChannelRecords& rec) {
    tKEEP_ALIVE& k = rec.m_keepalive;
    k.live_time = static_cast<std::int32_t>(getLe32(f + 20));
    k.video = f[24];
    k.select = f[25];
    k.sensor = f[26];
    k.motion = f[27];
    k.audio = f[28];
    k.alarm = f[29];
    k.record = f[30];
    k.reserved2 = f[31];
    if (length == 36) k.hdd_space = static_cast<std::int32_t>(getLe32(f + 32));
    rec.m_keepaliveHeard = true;
    // Once any 36-byte keepalive has set this flag, later 32-byte ones do not clear it.
    rec.m_hddSpaceHeard = rec.m_hddSpaceHeard || length == 36;
    // The receive loops ignore motion and sensor while the DVR records them anyway.
    if (isLoop(kind_) && (k.record == 1 || k.record == 5) && rec.m_device > 0) {
      // These run after the copy, so the stored motion and sensor are 0 whatever the DVR sent; the
      // synchronous kind keeps the DVR's values.
      k.motion = 0;
      k.sensor = 0;
    }
  });
}

// Looks at the raw body as given, without the Content-Length clamp that read applies.
bool ControlReplyReader::isMotionEvent(ByteView body) {
  return body.size() >= 4 && std::memcmp(body.data(), kMotionMagic, 4) == 0;
}

void ControlReplyReader::readMotion(int ch, const std::uint8_t* f) {
  // The mask is read little-endian from the zero-filled copy, so a motion body too short to reach
  // the offset reads a mask of 0.
  const std::uint16_t mask = getLe16(f + kMotionMaskOffset);
  VYX_LOG(Session, "motion : 0x%04x\n", mask);
  state_.withChannel(ch, [&](ChannelRecords& rec) {
    if (rec.m_pe.motion != mask) rec.m_pe.motion = mask;
  });
}

// Logs only. The playback loop logs nothing for live-transfer, PTZ, alarm-out and audio replies.
void ControlReplyReader::logResult(int ch, const ReplyResult& r) {
  const bool sync = kind_ == ReplyReaderKind::Synchronous;
  const bool playback = kind_ == ReplyReaderKind::PlaybackLoop;
  switch (r.code) {
    case REPLY_LIVETRANSFER:
      if (sync)
        VYX_LOG(Session, "######### RELPY_RTSP_LIVETRANSFER ch = %d error_code = %d\n", ch, r.result);
      else if (!playback)
        VYX_LOG(Session, "REPLY_LIVETRANSFER m_ch = %d error_code = %d \n", ch, r.result);
      break;
    case REPLY_SEARCHTRANSFER:
      if (playback)
        VYX_LOG(Session, "REPLY_RTSP_SEARCHTRANSFER m_ch = %d error_code = %d \n", ch, r.result);
      else
        VYX_LOG(Session, "MSG_RTSP_SEARCHTRANSFER m_ch = %d error_code = %d \n", ch, r.result);
      break;
    case REPLY_STORLOGDATE:
      if (playback)
        VYX_LOG(Session, "onLogDate m_ch = %d error_code = %d \n", ch, r.result);
      else
        VYX_LOG(Session, "MSG_RTSP_STORLOGDATE m_ch = %d error_code = %d \n", ch, r.result);
      break;
    case REPLY_STORLOGINFO:
      if (playback)
        VYX_LOG(Session, "REPLY_LOGINFO m_ch = %d error_code = %d \n", ch, r.result);
      else
        VYX_LOG(Session, "MSG_RTSP_STORLOGINFO m_ch = %d error_code = %d \n", ch, r.result);
      break;
    case REPLY_PTZCONTROL:
      if (!playback) VYX_LOG(Session, "MSG_RTSP_PTZCONTROL m_ch = %d error_code = %d \n", ch, r.result);
      break;
    case REPLY_ALARMOUT:
      if (!playback) VYX_LOG(Session, "REPLY_ALARMOUT \n");
      break;
    case REPLY_AUDIOTRANSFER:
      if (!playback) VYX_LOG(Session, "REPLY_AUDIOTRANSFER m_ch = %d error_code = %d \n", ch, r.result);
      break;
    default:
      break;
  }
}

}  // namespace vyx
