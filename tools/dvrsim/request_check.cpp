#include "request_check.h"

#include <cstring>
#include <ctime>

#include "control_handler.h"
#include "search_command.h"

namespace vyx::dvrsim {
namespace {

constexpr std::size_t kEnvelope = 16;
constexpr std::int64_t kDaySeconds = 86400;
// The Range lines of PLAY: a live stream from now, and the fixed clock range
// of a playback connection (its position travels in ASK_SEARCHTRANSFER).
constexpr const char* kLiveRange = "npt=0.000-";
constexpr const char* kPlaybackRange = "clock=20000105T001500Z-20000123T181343Z";
constexpr std::uint32_t kSearchOldLength = 28, kSearchNewLength = 36;

const char* const kMethods[] = {"OPTIONS", "DESCRIBE", "SETUP", "PLAY", "PAUSE", "TEARDOWN", "GET_PARAMETER"};

// Length of a request body by its code, as the client builds it at a known
// protocol version; 0 for a code the DVR does not take. ASK_SEARCHTRANSFER
// has the old form up to version 7 and the new one above.
std::uint32_t requestLength(int code, int version) {
  switch (code) {
    case code::kAskLogin:
      return 56;
    case code::kAskKeepAlive:
      return 16;
    case code::kAskSearchTransfer:
      return version <= 7 ? kSearchOldLength : kSearchNewLength;
    case code::kAskBackup:
      return 32;
    case code::kAskLiveTransfer:
    case code::kAskStorLogDate:
    case code::kAskStorLogInfo:
    case code::kAskPtzControl:
    case code::kAskAlarmOut:
    case code::kAskAudioTransfer:
      return 20;
    default:
      return 0;
  }
}

std::string hexCode(int code) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%02x", code);
  return b;
}

bool isPlaybackCommand(int code) {
  return code == code::kAskSearchTransfer || code == code::kAskStorLogDate || code == code::kAskStorLogInfo;
}

}  // namespace

std::optional<int> RequestCheck::clientVersion() const {
  if (!options_.announceGetParameter) return std::nullopt;
  if (options_.userAgentFirst) return 1;
  return options_.protocolVersion;
}

std::vector<ProtocolError> RequestCheck::check(const RtspUnit& u, const RequestContext& ctx) const {
  std::vector<ProtocolError> out;
  checkHead(u, ctx, out);
  if (u.method != "GET_PARAMETER") return out;
  RequestContext c = ctx;
  if (c.channel < 0) c.channel = channelOfUrl(u.url);  // a connection without DESCRIBE goes by its URLs
  if (!u.body.empty())
    checkControl(ByteView(u.body.data(), u.body.size()), c, out);
  else if (u.hasHeader("Content-Type"))
    // A control code of its own is sent with its body; a code without one is no command of the DVR.
    out.push_back({ProtocolErrorKind::UnknownCode, "a control request (Content-Type) without a body"});
  return out;
}

void RequestCheck::checkHead(const RtspUnit& u, const RequestContext& ctx,
                             std::vector<ProtocolError>& out) const {
  // Lines end in CR LF and the head in CR LF CR LF, the end a DVR looks for.
  for (std::size_t i = 0; i < u.head.size(); ++i) {
    if (u.head[i] != '\n' || (i > 0 && u.head[i - 1] == '\r')) continue;
    out.push_back({ProtocolErrorKind::BareLf,
                   u.head.ends_with("\n\n") ? "the head ends in LF LF" : "a head line ends in a bare LF"});
    break;
  }
  bool known = false;
  for (const char* m : kMethods) known = known || u.method == m;
  if (!known) out.push_back({ProtocolErrorKind::UnknownCode, "method " + u.method});

  // Connection n carries channel n only.
  const int urlChannel = channelOfUrl(u.url);
  if (urlChannel >= 0 && ctx.channel >= 0 && urlChannel != ctx.channel)
    out.push_back({ProtocolErrorKind::ChannelMismatch, "the URL names channel " + std::to_string(urlChannel) +
                                                           " on the connection of channel " +
                                                           std::to_string(ctx.channel)});

  if (u.method == "PLAY") {
    const bool playback =
        containsNoCase(u.url, "/Playback/") || (!containsNoCase(u.url, "/Live/") && ctx.playback);
    const std::string want = playback ? kPlaybackRange : kLiveRange;
    const std::string path = playback ? "the Playback path" : "the Live path";
    if (!u.hasHeader("Range"))
      out.push_back({ProtocolErrorKind::PlayRange, "no Range line; " + path + " needs Range: " + want});
    else if (u.header("Range") != want)
      out.push_back(
          {ProtocolErrorKind::PlayRange, "Range: " + u.header("Range") + "; " + path + " needs " + want});
  }
}

void RequestCheck::checkControl(ByteView body, const RequestContext& ctx,
                                std::vector<ProtocolError>& out) const {
  if (!body.has(0, kEnvelope) || std::memcmp(body.data(), "VYXC", 4) != 0) {
    out.push_back({ProtocolErrorKind::BadEnvelope,
                   body.has(0, kEnvelope)
                       ? "the body does not start with \"VYXC\""
                       : "a body of " + std::to_string(body.size()) + " bytes, short of the envelope"});
    return;
  }
  if (body.u8(9) != 1 || body.u8(11) != 0)
    out.push_back({ProtocolErrorKind::BadEnvelope, "envelope bytes 9 and 11 are " +
                                                       std::to_string(body.u8(9)) + " and " +
                                                       std::to_string(body.u8(11)) + ", not 1 and 0"});
  const int code = body.u8(8);
  const std::string name = code == 0 ? "code 0x00" : controlCodeName(code);
  const std::optional<int> version = clientVersion();
  if (requestLength(code, version.value_or(8)) == 0) {
    out.push_back({ProtocolErrorKind::UnknownCode, "control code " + hexCode(code)});
    return;
  }

  const std::uint32_t length = body.le32(4);
  // Without a known version, either form of the search transfer fits.
  const bool fits = version ? length == requestLength(code, *version)
                            : length == requestLength(code, 7) || length == requestLength(code, 8);
  if (length != body.size())
    out.push_back(
        {ProtocolErrorKind::EnvelopeLength,
         "length field " + std::to_string(length) + ", body of " + std::to_string(body.size()) + " bytes"});
  else if (!fits)
    out.push_back({ProtocolErrorKind::EnvelopeLength,
                   name + " of " + std::to_string(length) + " bytes" +
                       (version ? "; at version " + std::to_string(*version) + " it has " +
                                      std::to_string(requestLength(code, *version))
                                : std::string())});

  if (version) {
    // The low byte of the version, except what old versions put in the
    // keep-alive (2) and the search transfer (1).
    int want = *version & 0xff;
    if (code == code::kAskKeepAlive && *version < 5) want = 2;
    if (code == code::kAskSearchTransfer && *version < 5) want = 1;
    if (body.u8(10) != want)
      out.push_back({ProtocolErrorKind::VersionByte, "version byte " + std::to_string(body.u8(10)) + " in " +
                                                         name + "; the OPTIONS reply gave version " +
                                                         std::to_string(*version) + ", so it is " +
                                                         std::to_string(want)});
  }

  if (code != code::kAskLogin && !ctx.loggedIn && !options_.open)
    out.push_back({ProtocolErrorKind::BeforeLogin, name + " before an accepted ASK_LOGIN"});
  if (isPlaybackCommand(code)) checkPlayback(body, code, ctx, out);
}

void RequestCheck::checkPlayback(ByteView body, int code, const RequestContext& ctx,
                                 std::vector<ProtocolError>& out) const {
  const std::string name = controlCodeName(code);
  if (ctx.channel != 0)
    out.push_back({ProtocolErrorKind::SearchChannel, name + " on channel " + std::to_string(ctx.channel) +
                                                         "; playback commands go on channel 0"});
  const int cmd = body.u8(24);
  if (code == code::kAskSearchTransfer && !knownPlayState(cmd))
    out.push_back({ProtocolErrorKind::UnknownCode, "cmd " + std::to_string(cmd) + " is no play state"});
  // The new form names the channels to play; pause is the one state sent without any.
  if (code == code::kAskSearchTransfer && body.le32(4) == kSearchNewLength && body.le32(28) == 0 &&
      cmd != play::kPause)
    out.push_back({ProtocolErrorKind::ZeroChannelMask,
                   "cmd " + std::to_string(cmd) + " with channel_mask 0; only pause (16) names no channel"});
  if (code == code::kAskStorLogDate || code == code::kAskStorLogInfo) {
    const std::int64_t t = body.le32(16);
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    if (code == code::kAskStorLogDate && (t % kDaySeconds != 0 || tm.tm_mday != 1))
      out.push_back({ProtocolErrorKind::NotMidnight, "month " + timeText(t) + " is not 00:00 UTC of a 1st"});
    if (code == code::kAskStorLogInfo && t % kDaySeconds != 0)
      out.push_back({ProtocolErrorKind::NotMidnight, "day " + timeText(t) + " is not 00:00 UTC"});
  }
}

}  // namespace vyx::dvrsim
