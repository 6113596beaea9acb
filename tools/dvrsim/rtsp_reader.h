// Splits the bytes a client sends to the DVR into units: RTSP requests (head
// up to the empty line, then Content-Length bytes of body) and interleaved
// frames ("$", channel, 16-bit big-endian length, payload). Tolerant like a
// DVR: accepts LF line ends, skips bytes that start neither unit, and takes
// "$" 01 00 04 not followed by an RTCP header as the 4-byte empty RTCP
// keep-alive (its length field says 4 but no payload follows).
//
// Used by one connection's receive thread; not thread-safe.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vyx::dvrsim {

struct RtspUnit {
  enum class Kind {
    Request,      // an RTSP request
    Interleaved,  // an interleaved frame
    Skipped,      // bytes that started no unit
    Invalid,      // a head or body beyond the limits: the connection should be closed
  };
  Kind kind = Kind::Request;
  std::string method, url, version;
  std::string head;  // up to and including the empty line
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;  // request body or interleaved payload
  int interleavedChannel = -1;
  bool emptyRtcp = false;  // the 4-byte keep-alive
  std::size_t skipped = 0;
  std::string why;  // Invalid: the reason

  // Value of a header (case-insensitive name), or "" when absent.
  std::string header(const std::string& name) const;
  bool hasHeader(const std::string& name) const;
  // CSeq, or -1 when absent or not a number.
  std::int64_t cseq() const;  // 0..4294967295, or -1 when missing or malformed
};

class RtspReader {
 public:
  static constexpr std::size_t kMaxHead = 16384;
  static constexpr std::size_t kMaxBody = 1 << 20;

  void append(const std::uint8_t* data, std::size_t size);
  // The next complete unit, or nullopt until more bytes arrive.
  std::optional<RtspUnit> next();
  std::size_t buffered() const { return buf_.size(); }

 private:
  std::optional<RtspUnit> interleaved();
  std::optional<RtspUnit> request();
  void consume(std::size_t n);

  std::vector<std::uint8_t> buf_;
};

// Channel number of a "…/Channel=N" URL (case-insensitive), or -1.
int channelOfUrl(const std::string& url);

// Whether the text contains the word, ignoring case.
bool containsNoCase(const std::string& text, const char* word);

}  // namespace vyx::dvrsim
