/*
 * Reads RTSP reply text from the DVR and keeps identifiers in fixed 260-byte fields. A reply head
 * is found with headEnd and its body sized with contentLength. A SETUP reply's session identifier
 * is stored through copyText, which sessionValue later turns into a number. Every function works
 * on a bounded view and keeps no state.
 */
#include "session/rtsp_text.h"

#include <cstdlib>
#include <cstring>

#include "session/protocol_codes.h"

namespace vyx {

// Any other value, including out-of-range ones, gets the "Live" path name.
const char* pathName(std::int32_t islive) {
  switch (islive) {
    case kStreamPlayback:
      return "Playback";
    case kStreamLive:
      return "Live";
    case kStreamBackup:
      return "Backup";
  }
  return "Live";
}

namespace rtsp {

std::size_t headEnd(std::string_view bytes) {
  std::size_t p = bytes.find("\r\n\r\n");
  // The offset points past the empty line, so for "A\r\n\r\nB" it is 5, where the body begins.
  return p == npos ? npos : p + 4;
}

std::size_t contentLength(std::string_view head) {
  static constexpr std::string_view kKey = "Content-Length: ";
  std::size_t p = head.find(kKey);
  if (p == npos) return 0;
  p += kKey.size();
  while (p < head.size() && (head[p] == ' ' || head[p] == '\t')) ++p;
  // One plus sign is accepted; a minus sign ends the digit loop at once, giving 0.
  if (p < head.size() && head[p] == '+') ++p;
  std::size_t value = 0;
  constexpr std::size_t kCap = 0x7FFFFFFF;
  for (; p < head.size() && head[p] >= '0' && head[p] <= '9'; ++p) {
    value = value * 10 + static_cast<std::size_t>(head[p] - '0');
    // Clamping at each digit keeps the value bounded: "99999999999" ends as 2147483647.
    if (value > kCap) value = kCap;
  }
  return value;
}

namespace {
// Value of the (up to) three characters at `pos`, as atoi reads them.
int threeDigits(std::string_view text, std::size_t pos) {
  // Zero-filled, so the copied digits are always terminated, even when fewer than three remain in
  // the text.
  char digits[4] = {};
  std::string_view rest = text.substr(pos);
  std::memcpy(digits, rest.data(), rest.size() < 3 ? rest.size() : 3);
  // strtol stops at the first non-digit, so "08x" gives 8.
  return static_cast<int>(std::strtol(digits, nullptr, 10));
}
}  // namespace

int protVersionIn(std::string_view text, std::size_t* match) {
  static constexpr std::string_view kVyx = "User-Agent: VYXC-";
  static constexpr std::string_view kVodiro = "User-Agent: VODIRO-";
  std::size_t p = text.find(kVyx);
  if (p != npos) {
    if (match) *match = p;
    return threeDigits(text, p + kVyx.size());
  }
  p = text.find(kVodiro);
  if (p != npos) {
    if (match) *match = p;
    return threeDigits(text, p + kVodiro.size());
  }
  if (match) *match = npos;
  return 1;
}

bool sessionIdIn(std::string_view reply, TextField& out) {
  static constexpr std::string_view kKey = "Session: ";
  std::size_t p = reply.find(kKey);
  if (p == npos) return false;
  std::string_view rest = reply.substr(p + kKey.size());
  std::size_t end = rest.find_first_of("\r\n");
  // With no CR or LF, end is npos and the rest of the reply is taken.
  copyText(out, rest.substr(0, end));
  return true;
}

std::int32_t sessionValue(const TextField& sessionId) {
  // The field is always terminated within its 260 bytes (copyText keeps the last one 0).
  char text[kTextFieldSize];
  std::memcpy(text, sessionId.data(), sizeof text);
  text[sizeof text - 1] = '\0';
  long v = std::strtol(text, nullptr, 10);
  // The casts keep only the low 32 bits, so 4294967297 becomes 1.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<unsigned long>(v)));
}

void copyText(TextField& out, std::string_view text) {
  // Zero-filling first leaves the last byte 0 whatever is copied, which textOf and sessionValue
  // rely on.
  out.fill('\0');
  std::size_t n = text.size() < out.size() - 1 ? text.size() : out.size() - 1;
  std::memcpy(out.data(), text.data(), n);
}

std::string_view textOf(const TextField& field) {
  return std::string_view(field.data(), strnlen(field.data(), field.size()));
}

std::string_view printable(std::string_view bytes) {
  std::size_t nul = bytes.find('\0');
  return nul == npos ? bytes : bytes.substr(0, nul);
}

}  // namespace rtsp
}  // namespace vyx
