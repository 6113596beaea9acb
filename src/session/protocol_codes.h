// Constants of the DVR protocol: RTSP request kinds kept per connection, the
// "VYXC" command and reply codes, the User-Agent and the URL path names.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vyx {

inline constexpr int kChannels = 16;
inline constexpr std::size_t kSendBufferSize = 260;     // every request is built in 260 bytes
inline constexpr std::size_t kReplyBufferSize = 65536;  // one synchronous RTSP reply
inline constexpr int kDefaultDvrPort = 5445;
inline constexpr const char* kUserAgent = "VYX client for Mac by network team";

// Kind of the last request sent on a connection (m_last_command). A reply is
// read by the kind of the last request, not by its CSeq.
enum RtspCommand : std::int32_t {
  kCmdNone = 0,  // nothing sent, or the last send failed
  kCmdOptions = 1,
  kCmdDescribe = 2,
  kCmdSetup = 8,
  kCmdGetParameter = 16,
  kCmdTeardown = 64,
  kCmdPlay = 128,
};

// Negative values of the session error flag m_last_errno; any of them ends
// the session.
inline constexpr std::int32_t kNetworkFailure = -2;  // a send, receive or keep-alive failed
inline constexpr std::int32_t kNoValidReply = -3;    // no usable reply, or a channel's handshake failed

// m_islive of a channel selects the URL path name.
enum StreamKind : std::int32_t { kStreamPlayback = 0, kStreamLive = 1, kStreamBackup = 2 };
const char* pathName(std::int32_t islive);

// Command codes sent in GET_PARAMETER bodies.
enum ControlCode : int {
  kPlainGetParameter = 0x00,
  ASK_LOGIN = 0x10,
  ASK_KEEPALIVE = 0x13,
  ASK_LIVETRANSFER = 0x16,
  ASK_SEARCHTRANSFER = 0x19,
  ASK_STORLOGDATE = 0x21,
  ASK_STORLOGINFO = 0x23,
  ASK_PTZCONTROL = 0x25,
  ASK_BACKUP = 0x27,
  ASK_ALARMOUT = 0x29,
  ASK_AUDIOTRANSFER = 0x31,
};

// Reply codes read by the client (byte 8 of a reply body).
enum ReplyCode : int {
  REPLY_LOGIN = 0x11,
  REPLY_KEEPALIVE = 0x14,
  REPLY_LIVETRANSFER = 0x18,
  REPLY_SEARCHTRANSFER = 0x20,
  REPLY_STORLOGDATE = 0x22,
  REPLY_STORLOGINFO = 0x24,
  REPLY_PTZCONTROL = 0x26,
  REPLY_ALARMOUT = 0x30,
  REPLY_AUDIOTRANSFER = 0x32,
};

// The 16-byte envelope that starts every control body.
inline constexpr std::size_t kEnvelopeSize = 16;
inline constexpr char kControlMagic[4] = {'V', 'Y', 'X', 'C'};
inline constexpr char kMotionMagic[4] = {'V', 'Y', 'X', 'V'};
inline constexpr std::size_t kMotionMaskOffset = 136;

}  // namespace vyx
