/*
 * Encodes the binary body of a control request. bodyLength gives the byte count for each request
 * code and protocol version, and write fills the 16-byte envelope and then that code's parameters
 * from the channel records. Any code bodyLength does not list returns 0, and write then leaves the
 * buffer untouched. The caller must zero and size the buffer to bodyLength first, because unnamed
 * bytes and credential padding are never written here. Multi-byte fields go out little-endian
 * through putLe32.
 */
#include "session/control_envelope.h"

#include <cstring>

#include "common/byte_order.h"
#include "session/protocol_codes.h"

namespace vyx {
namespace {

// Width of each credential slot. The login body holds the id at parameter offset 0 and the
// password at offset 20.
constexpr std::size_t kCredentialBytes = 20;

// First 20 bytes of the text, zero-padded; no terminator when 20 or longer.
void putCredential(std::uint8_t* out, std::string_view text) {
  // Copies at most 20 bytes and writes no padding of its own, so the zeros after a short text come
  // from the caller's zeroed buffer. Example: a 7-character id fills bytes 0..6 and leaves bytes
  // 7..19 as they were.
  std::memcpy(out, text.data(), text.size() < kCredentialBytes ? text.size() : kCredentialBytes);
}

}  // namespace

// Lengths include the envelope. ASK_LOGIN's 56 is the 16-byte envelope plus two 20-byte
// credentials, and ASK_KEEPALIVE's 16 is the envelope alone. An unlisted code yields 0, which
// write and GET_PARAMETER read as no body.
std::size_t ControlEnvelope::bodyLength(int code, std::int32_t protVersion) {
  switch (code) {
    case ASK_LOGIN:
      return 56;
    case ASK_KEEPALIVE:
      return 16;
    case ASK_LIVETRANSFER:
      return 20;
    case ASK_SEARCHTRANSFER:
      // Uses the same cutoff as searchTransfer2. Version 8 sends 36 bytes, with channel_mask at
      // parameter offset 12, while version 7 or -1 sends 28.
      return protVersion <= 7 ? 28 : 36;
    case ASK_STORLOGDATE:
      return 20;
    case ASK_STORLOGINFO:
      return 20;
    case ASK_PTZCONTROL:
      return 20;
    case ASK_BACKUP:
      return 32;
    case ASK_ALARMOUT:
      return 20;
    case ASK_AUDIOTRANSFER:
      return 20;
  }
  return 0;
}

void ControlEnvelope::write(std::uint8_t* out, const ControlRequest& req, const ChannelRecords& rec) {
  const std::size_t length = bodyLength(req.code, req.protVersion);
  // An unknown code writes nothing, not even the envelope.
  if (length == 0) return;
  std::uint8_t version = static_cast<std::uint8_t>(req.protVersion);  // 255 while it is -1
  // Versions below 5, including the unset -1, get a fixed version byte for these two codes instead
  // of the truncated version value.
  if (req.code == ASK_KEEPALIVE && req.protVersion < 5) version = 2;
  if (req.code == ASK_SEARCHTRANSFER && req.protVersion < 5) version = 1;

  std::memcpy(out, kControlMagic, 4);
  // The length field carries the whole body length, envelope included.
  putLe32(out + 4, static_cast<std::uint32_t>(length));
  out[8] = static_cast<std::uint8_t>(req.code);
  out[9] = 1;
  out[10] = version;
  out[11] = 0;
  putLe32(out + 12, static_cast<std::uint32_t>(req.sessionValue));

  // Parameters start right after the envelope, and any byte a case below does not name keeps the
  // caller's zero.
  std::uint8_t* p = out + kEnvelopeSize;
  switch (req.code) {
    case ASK_LOGIN:
      putCredential(p, req.id);
      putCredential(p + kCredentialBytes, req.pwd);
      break;
    case ASK_LIVETRANSFER:
      p[0] = rec.m_liveParam.video;
      break;
    case ASK_AUDIOTRANSFER:
      p[0] = rec.m_liveParam.audio;
      break;
    case ASK_SEARCHTRANSFER:
      if (searchTransfer2(req.protVersion)) {
        const tSEARCH_PARAM2& s = rec.m_searchParam2;
        putLe32(p, static_cast<std::uint32_t>(s.begin_time));
        putLe32(p + 4, static_cast<std::uint32_t>(s.end_time));
        p[8] = s.cmd;
        p[9] = s.is_seek;
        p[10] = s.is_iframe_only;
        p[11] = s.reserved;
        putLe32(p + 12, static_cast<std::uint32_t>(s.channel_mask));
      } else {
        const tSEARCH_PARAM& s = rec.m_searchParam;
        putLe32(p, static_cast<std::uint32_t>(s.begin_time));
        putLe32(p + 4, static_cast<std::uint32_t>(s.end_time));
        p[8] = s.cmd;
        p[9] = s.reserved1;
        p[10] = s.avi_backup;
        p[11] = s.reserved2;
      }
      break;
    case ASK_STORLOGDATE:
      putLe32(p, static_cast<std::uint32_t>(rec.m_logdateParam.month));
      break;
    case ASK_STORLOGINFO:
      putLe32(p, static_cast<std::uint32_t>(rec.m_loginfoParam.day));
      break;
    case ASK_PTZCONTROL:
      p[0] = static_cast<std::uint8_t>(rec.m_ptzParam.cmd);
      p[1] = static_cast<std::uint8_t>(rec.m_ptzParam.preset_num);
      break;
    case ASK_BACKUP:
      putLe32(p, static_cast<std::uint32_t>(rec.m_backupParam.begin_time));
      putLe32(p + 4, static_cast<std::uint32_t>(rec.m_backupParam.end_time));
      putLe32(p + 8, static_cast<std::uint32_t>(rec.m_backupParam.connection_id));
      p[12] = static_cast<std::uint8_t>(rec.m_backupParam.cmd);
      break;
    case ASK_ALARMOUT:
      p[0] = rec.m_alarmParam.channel;
      p[1] = rec.m_alarmParam.onoff;
      p[2] = rec.m_alarmParam.reserved[0];
      p[3] = rec.m_alarmParam.reserved[1];
      break;
    default:
      break;  // ASK_KEEPALIVE: no parameters
  }
}

}  // namespace vyx
