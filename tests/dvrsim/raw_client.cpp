/*
 * A loopback test client that sends request text with an optional binary body and splits what
 * comes back into units: interleaved '$' frames, RTSP-style replies with their bodies, and stray
 * bytes that fit neither. fill() appends one recv to a shared buffer and records how the stream
 * ended. parse() takes one complete unit off the buffer's front. next() alternates the two until a
 * deadline. reply(), event() and waitFrames() read on through next() and store the frames, strays
 * and event replies they pass in public lists. The free functions build request heads and
 * fixed-layout command bodies.
 */
#include "raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vyx::dvrsim::test {

// The search starts at the first CRLF, so the status line is never matched. Names compare
// case-insensitively, and leading spaces are stripped from the value. The blank line that ends the
// head has no colon, so it never matches.
std::optional<std::string> Reply::header(const std::string& name) const {
  std::size_t pos = head.find("\r\n");
  while (pos != std::string::npos && pos + 2 < head.size()) {
    std::size_t start = pos + 2, end = head.find("\r\n", start);
    if (end == std::string::npos) break;
    std::string line = head.substr(start, end - start);
    std::size_t colon = line.find(':');
    if (colon != std::string::npos && strcasecmp(line.substr(0, colon).c_str(), name.c_str()) == 0) {
      std::size_t v = colon + 1;
      while (v < line.size() && line[v] == ' ') ++v;
      return line.substr(v);
    }
    pos = end;
  }
  return std::nullopt;
}

// If socket or connect fails, fd_ stays at -1, and fill() then reads nothing.
RawClient::RawClient(int port, int sendBuffer) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  if (sendBuffer > 0) setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
  int one = 1;
  // Turns off coalescing, so each short request goes out at once instead of waiting behind the
  // previous one.
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

RawClient::~RawClient() {
  if (fd_ >= 0) ::close(fd_);
}

bool RawClient::sendBytes(const std::vector<std::uint8_t>& bytes) {
  std::size_t off = 0;
  while (off < bytes.size()) {
    // With MSG_NOSIGNAL, a peer that has closed gives an error here instead of a SIGPIPE that
    // would end the test process. Partial sends loop on.
    ssize_t n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    off += static_cast<std::size_t>(n);
  }
  return true;
}

bool RawClient::send(const std::string& text, const std::vector<std::uint8_t>& body) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bytes.insert(bytes.end(), body.begin(), body.end());
  return sendBytes(bytes);
}

bool RawClient::fill(std::chrono::steady_clock::time_point deadline) {
  // endErrno_ is -2 while the stream is open. It becomes 0 after an orderly close, or the recv
  // errno after an error. After that, every call returns false.
  if (fd_ < 0 || endErrno_ != -2) return false;
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  // A timeout or an expired deadline returns false and leaves endErrno_ at -2, so callers can tell
  // waiting from the end of the stream.
  if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
  std::uint8_t tmp[65536];
  ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
  if (n <= 0) {
    endErrno_ = n == 0 ? 0 : errno;
    return false;
  }
  buf_.insert(buf_.end(), tmp, tmp + n);
  ++recvCalls_;
  return true;
}

// Returns nothing while the buffer holds only part of a unit. The bytes stay in the buffer for the
// next fill().
std::optional<Unit> RawClient::parse() {
  if (buf_.empty()) return std::nullopt;
  auto take = [&](std::size_t n) {
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(n));
    // recvCalls_ counts the reads that brought the bytes now at the front of the buffer. Leftovers
    // count as one read and an empty buffer as none. So a reply that arrives over three reads into
    // an empty buffer reports 3.
    recvCalls_ = buf_.empty() ? 0 : 1;
  };
  if (buf_[0] == '$') {
    if (buf_.size() < 4) return std::nullopt;
    // Byte 1 is the channel and bytes 2-3 are a big-endian length. For example, 0x01 0x2C means
    // 300 payload bytes, so 304 bytes are taken.
    std::size_t len = (static_cast<std::size_t>(buf_[2]) << 8) | buf_[3];
    if (buf_.size() < 4 + len) return std::nullopt;
    Unit u{Unit::Kind::Frame, {}, {}, {}};
    u.frame.channel = buf_[1];
    u.frame.payload.assign(buf_.begin() + 4, buf_.begin() + 4 + static_cast<std::ptrdiff_t>(len));
    take(4 + len);
    return u;
  }
  static const char kRtsp[] = "RTSP";
  // Only the bytes that have arrived are compared, so a buffer holding just "RT" still waits for
  // the rest of a reply head.
  std::size_t cmp = buf_.size() < 4 ? buf_.size() : 4;
  if (std::memcmp(buf_.data(), kRtsp, cmp) == 0) {
    std::string text(buf_.begin(), buf_.end());
    std::size_t end = text.find("\r\n\r\n");
    if (end == std::string::npos) return std::nullopt;
    Unit u{Unit::Kind::Reply, {}, {}, {}};
    u.reply.head = text.substr(0, end + 4);
    std::size_t len = 0;
    // Without Content-Length, the body is empty.
    if (auto cl = u.reply.header("Content-Length")) len = std::strtoul(cl->c_str(), nullptr, 10);
    // A reply announcing more than can ever come: hand out what is there.
    if (len > (1u << 20)) len = buf_.size() - (end + 4);
    if (buf_.size() < end + 4 + len) return std::nullopt;
    u.reply.body.assign(buf_.begin() + static_cast<std::ptrdiff_t>(end + 4),
                        buf_.begin() + static_cast<std::ptrdiff_t>(end + 4 + len));
    u.reply.recvCalls = recvCalls_;
    take(end + 4 + len);
    return u;
  }
  // A stray run is at least one byte long and ends before the next '$' or 'R'. This ensures
  // unexpected data is always consumed.
  std::size_t n = 1;
  while (n < buf_.size() && buf_[n] != '$' && buf_[n] != 'R') ++n;
  Unit u{Unit::Kind::Stray, {}, {}, {}};
  u.stray.assign(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(n));
  take(n);
  return u;
}

// Units already buffered are returned before the socket is touched. The result is empty once the
// deadline passes or the stream has ended.
std::optional<Unit> RawClient::next(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (auto u = parse()) return u;
    if (!fill(deadline)) return std::nullopt;
  }
}

namespace {

// An event is a reply whose body starts with "VYXV".
bool isEvent(const Reply& r) {
  return r.body.size() >= 4 && std::memcmp(r.body.data(), "VYXV", 4) == 0;
}

}  // namespace

// Events already queued by reply() are returned first. While waiting, a reply that is not an event
// is not stored.
std::optional<Reply> RawClient::event(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (events.empty()) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    auto u = next(left.count() > 0 ? left : std::chrono::milliseconds(0));
    if (!u) return std::nullopt;
    if (u->kind == Unit::Kind::Reply && isEvent(u->reply)) events.push_back(std::move(u->reply));
    if (u->kind == Unit::Kind::Frame) frames.push_back(std::move(u->frame));
    if (u->kind == Unit::Kind::Stray) strays.push_back(std::move(u->stray));
  }
  Reply r = std::move(events.front());
  events.erase(events.begin());
  return r;
}

// Returns the first reply that is not an event. Events met on the way are queued for event(), and
// frames and strays are stored.
std::optional<Reply> RawClient::reply(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    auto u = next(left.count() > 0 ? left : std::chrono::milliseconds(0));
    if (!u) return std::nullopt;
    if (u->kind == Unit::Kind::Reply && isEvent(u->reply)) {
      events.push_back(std::move(u->reply));
      continue;
    }
    if (u->kind == Unit::Kind::Reply) return u->reply;
    if (u->kind == Unit::Kind::Frame) frames.push_back(std::move(u->frame));
    if (u->kind == Unit::Kind::Stray) strays.push_back(std::move(u->stray));
  }
}

// Counts every stored frame of the channel, including earlier ones. With n set to SIZE_MAX, it
// simply collects frames until the timeout and returns false.
bool RawClient::waitFrames(int channel, std::size_t n, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  auto count = [&] {
    std::size_t c = 0;
    for (const auto& f : frames) c += f.channel == channel;
    return c;
  };
  while (count() < n) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    auto u = next(left);
    if (!u) return false;
    if (u->kind == Unit::Kind::Frame) frames.push_back(std::move(u->frame));
    if (u->kind == Unit::Kind::Stray) strays.push_back(std::move(u->stray));
  }
  return true;
}

int RawClient::readUntilEnd(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (endErrno_ == -2) {
    // A false fill() that leaves endErrno_ at -2 means the deadline passed, so -1 is returned.
    // Otherwise the result is 0 for a close or an errno such as ECONNRESET.
    if (!fill(deadline) && endErrno_ == -2) return -1;
  }
  return endErrno_;
}

std::string request(const std::string& line, int cseq, const std::vector<std::string>& lines) {
  std::string s = line + "\r\nCSeq: " + std::to_string(cseq) + "\r\n";
  for (const auto& l : lines) s += l + "\r\n";
  // The User-Agent line comes last, and the empty line that follows it ends the head.
  return s + "User-Agent: VYX client for Mac by network team\r\n\r\n";
}

// Unset bytes stay zero. Bytes 0-15 hold the magic, the little-endian length, the code, a fixed 1,
// the version and the little-endian session. Each param then overwrites one byte. Offsets at or
// past the length are ignored: a length of 28 drops a mask written at 28-31.
std::vector<std::uint8_t> vyxcBody(int code, std::uint32_t length, std::int32_t session,
                                   const std::vector<std::pair<std::size_t, std::uint8_t>>& params,
                                   int version) {
  std::vector<std::uint8_t> b(length, 0);
  b[0] = 'V', b[1] = 'Y', b[2] = 'X', b[3] = 'C';
  b[4] = static_cast<std::uint8_t>(length);
  b[5] = static_cast<std::uint8_t>(length >> 8);
  b[6] = static_cast<std::uint8_t>(length >> 16);
  b[7] = static_cast<std::uint8_t>(length >> 24);
  b[8] = static_cast<std::uint8_t>(code);
  b[9] = 1;
  b[10] = static_cast<std::uint8_t>(version);
  b[11] = 0;
  auto s = static_cast<std::uint32_t>(session);
  b[12] = static_cast<std::uint8_t>(s);
  b[13] = static_cast<std::uint8_t>(s >> 8);
  b[14] = static_cast<std::uint8_t>(s >> 16);
  b[15] = static_cast<std::uint8_t>(s >> 24);
  for (auto [off, v] : params)
    if (off < b.size()) b[off] = v;
  return b;
}

// The Content-Length given here must equal the size of the body sent after this head, because the
// receiver reads that many bytes as the body.
std::string getParameterHead(int channel, int cseq, const std::string& session, std::size_t length) {
  return "GET_PARAMETER rtsp://127.0.0.1/Live/Channel=" + std::to_string(channel) +
         " RTSP/1.0\r\nCSeq: " + std::to_string(cseq) +
         "\r\nContent-Type: text/parameters\r\nSession: " + session +
         "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

}  // namespace vyx::dvrsim::test
