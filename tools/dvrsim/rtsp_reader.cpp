/*
 * Splits buffered client bytes into units: next looks at the first byte to choose an interleaved
 * frame, an RTSP request (upper-case letter) or a run of skipped bytes. Each parser consumes its
 * bytes only once the unit is complete and otherwise returns nullopt without touching buf_, so the
 * caller appends more and calls next again. A unit beyond the size limits comes back Invalid and
 * the whole buffer is dropped. The free helpers read header values and URL channels
 * case-insensitively.
 */
#include "rtsp_reader.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "common/byte_order.h"

namespace vyx::dvrsim {
namespace {

// Skipping stops at these bytes so a following request or frame is not eaten.
bool startsUnit(std::uint8_t c) {
  return c == '$' || (c >= 'A' && c <= 'Z');
}

std::string trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  std::size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

bool parseSize(const std::string& s, std::size_t* out) {
  // At most nine digits keeps the value below 10^9 with no overflow.
  if (s.empty() || s.size() > 9) return false;
  std::size_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::size_t>(c - '0');
  }
  *out = v;
  return true;
}

}  // namespace

std::string RtspUnit::header(const std::string& name) const {
  // With duplicate names the first line wins.
  for (const auto& [k, v] : headers)
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  return "";
}

bool RtspUnit::hasHeader(const std::string& name) const {
  for (const auto& h : headers)
    if (strcasecmp(h.first.c_str(), name.c_str()) == 0) return true;
  return false;
}

std::int64_t RtspUnit::cseq() const {
  std::size_t v = 0;
  const std::string text = header("CSeq");
  // CSeq is a 32-bit unsigned counter: up to ten digits.
  if (text.empty() || text.size() > 10) return -1;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + static_cast<std::size_t>(c - '0');
  }
  // Example: 4294967296 has ten digits but exceeds 0xFFFFFFFF, giving -1.
  return v <= 0xFFFFFFFFu ? static_cast<std::int64_t>(v) : -1;
}

int channelOfUrl(const std::string& url) {
  static const char kKey[] = "channel=";
  // Only the first "channel=" counts; at most six digits are read, so "channel=x" gives -1 and
  // "channel=1234567" gives 123456.
  for (std::size_t i = 0; i + sizeof kKey - 1 <= url.size(); ++i) {
    if (strncasecmp(url.c_str() + i, kKey, sizeof kKey - 1) != 0) continue;
    std::size_t p = i + sizeof kKey - 1;
    int v = 0, digits = 0;
    while (p < url.size() && url[p] >= '0' && url[p] <= '9' && digits < 6)
      v = v * 10 + (url[p++] - '0'), ++digits;
    return digits ? v : -1;
  }
  return -1;
}

bool containsNoCase(const std::string& text, const char* word) {
  const std::size_t n = std::strlen(word);
  for (std::size_t i = 0; i + n <= text.size(); ++i)
    if (strncasecmp(text.c_str() + i, word, n) == 0) return true;
  return false;
}

void RtspReader::append(const std::uint8_t* data, std::size_t size) {
  buf_.insert(buf_.end(), data, data + size);
}

void RtspReader::consume(std::size_t n) {
  buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(n));
}

std::optional<RtspUnit> RtspReader::next() {
  if (buf_.empty()) return std::nullopt;
  if (buf_[0] == '$') return interleaved();
  if (buf_[0] >= 'A' && buf_[0] <= 'Z') return request();
  RtspUnit u;
  u.kind = RtspUnit::Kind::Skipped;
  // Starting at 1 always consumes a byte, so next makes progress; "\r\n" before a request is
  // skipped as 2 bytes.
  std::size_t n = 1;
  while (n < buf_.size() && !startsUnit(buf_[n])) ++n;
  u.skipped = n;
  u.body.assign(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(n));
  consume(n);
  return u;
}

std::optional<RtspUnit> RtspReader::interleaved() {
  if (buf_.size() < 4) return std::nullopt;
  RtspUnit u;
  u.kind = RtspUnit::Kind::Interleaved;
  u.interleavedChannel = buf_[1];
  std::size_t len = getBe16(&buf_[2]);
  // The empty RTCP keep-alive: 24 01 00 04 and nothing more, unless an RTCP
  // header (version 2) follows.
  if (u.interleavedChannel == 1 && len == 4 && (buf_.size() == 4 || (buf_[4] & 0xc0) != 0x80)) {
    // Decided before waiting for len bytes: with only these 4 bytes buffered the keep-alive is
    // taken at once, while 24 01 00 04 80 waits for a 4-byte RTCP payload.
    u.emptyRtcp = true;
    consume(4);
    return u;
  }
  if (buf_.size() < 4 + len) return std::nullopt;
  u.body.assign(buf_.begin() + 4, buf_.begin() + 4 + static_cast<std::ptrdiff_t>(len));
  consume(4 + len);
  return u;
}

std::optional<RtspUnit> RtspReader::request() {
  // Head end: CR LF CR LF, or LF LF from a lax client.
  std::size_t limit = std::min(buf_.size(), kMaxHead);
  std::size_t headEnd = 0;
  // Only '\n' positions are checked, so CR LF CR LF, LF LF and LF CR LF all end the head; headEnd
  // includes the empty line.
  for (std::size_t i = 0; i + 1 < limit; ++i) {
    if (buf_[i] != '\n') continue;
    if (buf_[i + 1] == '\n') {
      headEnd = i + 2;
      break;
    }
    if (buf_[i + 1] == '\r' && i + 2 < limit && buf_[i + 2] == '\n') {
      headEnd = i + 3;
      break;
    }
  }
  RtspUnit u;
  if (headEnd == 0) {
    // No head end within kMaxHead bytes: keep waiting until that many are buffered, then give up.
    if (buf_.size() < kMaxHead) return std::nullopt;
    u.kind = RtspUnit::Kind::Invalid;
    u.why = "request head longer than " + std::to_string(kMaxHead) + " bytes";
    buf_.clear();
    return u;
  }
  u.head.assign(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(headEnd));
  std::size_t lineStart = 0;
  bool first = true;
  while (lineStart < u.head.size()) {
    std::size_t nl = u.head.find('\n', lineStart);
    if (nl == std::string::npos) nl = u.head.size();
    std::string line = u.head.substr(lineStart, nl - lineStart);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lineStart = nl + 1;
    // Parsing stops at the first empty line; header lines without a colon are ignored.
    if (line.empty()) break;
    if (first) {
      first = false;
      std::size_t a = line.find(' ');
      // The request line splits at its first two spaces; missing parts stay empty.
      std::size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
      u.method = line.substr(0, a);
      if (a != std::string::npos) u.url = line.substr(a + 1, b == std::string::npos ? b : b - a - 1);
      if (b != std::string::npos) u.version = line.substr(b + 1);
      continue;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    u.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  std::size_t bodyLen = 0;
  // A non-numeric or over-long Content-Length counts as 0, so bytes after the head are read as the
  // next unit.
  if (u.hasHeader("Content-Length") && !parseSize(u.header("Content-Length"), &bodyLen)) bodyLen = 0;
  if (bodyLen > kMaxBody) {
    u.kind = RtspUnit::Kind::Invalid;
    u.why = "Content-Length " + u.header("Content-Length") + " is beyond " + std::to_string(kMaxBody);
    buf_.clear();
    return u;
  }
  // Nothing is consumed until head and whole body are buffered; the head is parsed again next
  // time.
  if (buf_.size() < headEnd + bodyLen) return std::nullopt;
  u.body.assign(buf_.begin() + static_cast<std::ptrdiff_t>(headEnd),
                buf_.begin() + static_cast<std::ptrdiff_t>(headEnd + bodyLen));
  consume(headEnd + bodyLen);
  return u;
}

}  // namespace vyx::dvrsim
