// The DNS wire format the resolver speaks (RFC 1035): building the one
// A-record query and reading a reply into records. Pure functions over bytes,
// no sockets and no state, so a reply can be checked (and fuzzed) on its own.
// Every read goes through ByteView; a reply that breaks the format is
// reported with the reason and the byte offset, never read past its end.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/byte_order.h"

namespace vyx {

// What the resolver returns when a name cannot be resolved: all bits set,
// the convention of inet_addr(3) (so 255.255.255.255 reads as a failure).
inline constexpr std::uint32_t kDnsFailure = 0xFFFFFFFFu;

inline constexpr std::uint16_t kDnsTypeA = 1;
inline constexpr std::uint16_t kDnsTypeNs = 2;
inline constexpr std::uint16_t kDnsTypeCname = 5;

// A section holding more records than this makes the reply malformed.
inline constexpr std::size_t kDnsMaxRecords = 20;
// Longest dotted name accepted from a reply.
inline constexpr std::size_t kDnsMaxNameLength = 255;
// Longest data of an address record accepted from a reply.
inline constexpr std::size_t kDnsMaxAddressData = 255;
// Query header (12) + longest encoded name (255) + type and class (4).
inline constexpr std::size_t kDnsMaxQuerySize = 12 + 255 + 4;

// Writes the label form of `host` into out: each dot-separated part as one
// length byte and its characters, then a zero byte ("a.bc" becomes 1 'a' 2
// 'b' 'c' 0). A single trailing dot (a fully qualified name) ends the name.
// Returns the bytes written, or 0 when the host has an empty or over-long
// (more than 63 characters) part, encodes to more than 255 bytes, or does
// not fit in outSize. The host is not modified.
std::size_t dns_encode_name(std::uint8_t* out, std::size_t outSize, const char* host);

// Builds the standard query for the A record of `host` with identifier `id`:
// recursion desired, one question of type A, class IN. Returns its length
// (encoded name + 16), or 0 when the host cannot be encoded.
std::size_t dns_build_query(std::uint8_t* out, std::size_t outSize, const char* host, std::uint16_t id);

// Reads the name at `pos` of the reply (labels, with RFC 1035 4.1.4
// compression pointers) as dotted text. On success *count is the number of
// bytes the name occupies at pos: all its bytes with the final zero, or the
// bytes before its first pointer plus the pointer's two. Returns nothing for
// a name that runs past the reply, points outside it, loops, uses the
// reserved label types 01/10, or is longer than 255 characters.
std::optional<std::string> dns_read_name(ByteView reply, std::size_t pos, std::size_t* count);

struct DnsRecord {
  std::string name;         // owner name, dotted
  std::size_t fixedOffset;  // reply offset of the fixed part (type, class, TTL, data length)
  std::uint16_t type = 0;
  std::uint16_t rclass = 0;
  std::uint32_t ttl = 0;
  std::uint16_t dataLength = 0;
  std::array<std::uint8_t, 4> address{};  // type A: the first four data bytes
  std::string dataName;                   // types NS and CNAME: the data read as a name
};

enum class DnsReplyError {
  None,
  ShortHeader,     // fewer than 12 bytes
  NoAnswers,       // answer count 0
  TooManyRecords,  // a section count above kDnsMaxRecords
  BadName,         // a name that dns_read_name refuses, or one longer than its record data
  PastEnd,         // a question or record running past the received bytes
  BadAddressData,  // an A record whose data is shorter than 4 or longer than 255 bytes
  NoAddress,       // well formed, but no answer record of type A
};

const char* dnsReplyErrorText(DnsReplyError e);

struct DnsReply {
  bool hasHeader = false;  // the 12-byte header was there; the fields below are read from it
  std::uint16_t id = 0;
  std::uint16_t flags = 0;
  std::uint16_t questionCount = 0, answerCount = 0, authorityCount = 0, additionalCount = 0;
  std::vector<DnsRecord> answers, authority, additional;
  DnsReplyError error = DnsReplyError::None;
  std::size_t errorOffset = 0;  // where the parse stopped, for the log line
  // Network byte order: the address of the last type-A answer, else kDnsFailure.
  std::uint32_t address = kDnsFailure;
};

// Reads a whole reply: header, the question section (skipped), then the
// answer, authority and additional records. Every record is stepped over by
// its data length; the result comes from the answers only.
DnsReply parse_dns_reply(ByteView reply);

}  // namespace vyx
