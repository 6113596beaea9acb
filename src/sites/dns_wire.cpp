/*
 * Builds the one A-record query and takes replies apart, reading every reply byte through
 * ByteView's bounds checks. parse_dns_reply reads the header, skips the echoed questions with
 * dns_read_name, then hands each section to readSection, which calls readRecord once per record.
 * All of these move one shared position forward, so the sections must be read in wire order. The
 * first error stops the parse and carries the offset reached into DnsReply. dns_build_query gets
 * its question name from dns_encode_name.
 */
#include "sites/dns_wire.h"

#include <cstring>

namespace vyx {
namespace {

// The fixed header holds the identifier, the flags and four section counts, two bytes each.
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kFixedPartSize = 10;  // type, class, TTL, data length
constexpr std::size_t kMaxLabel = 63;
constexpr std::size_t kMaxEncodedName = 255;
// A name of at most 255 characters has at most 128 labels; more pointer
// jumps than that can only be a loop.
constexpr int kMaxPointerJumps = 128;

// The section matters only for A records: an A record in the authority section has its data
// neither checked nor copied.
enum class Section { Answer, Authority, Additional };

// Reads one resource record at *pos and moves *pos past it.
DnsReplyError readRecord(ByteView reply, std::size_t* pos, Section section, DnsRecord* rec) {
  std::size_t count = 0;
  // The owner name may be a compression pointer, so count is the bytes it takes here, not its
  // dotted length. On errors up to the fixed part, *pos stays at the record's start, so the
  // reported offset points at the record.
  std::optional<std::string> owner = dns_read_name(reply, *pos, &count);
  if (!owner) return DnsReplyError::BadName;
  rec->name = std::move(*owner);
  std::size_t p = *pos + count;
  if (!reply.has(p, kFixedPartSize)) return DnsReplyError::PastEnd;
  rec->fixedOffset = p;
  rec->type = reply.be16(p);
  rec->rclass = reply.be16(p + 2);
  rec->ttl = reply.be32(p + 4);
  rec->dataLength = reply.be16(p + 8);
  p += kFixedPartSize;
  // From here on, failures set *pos to the start of the data, which the caller reports as the
  // error offset.
  if (!reply.has(p, rec->dataLength)) {
    *pos = p;
    return DnsReplyError::PastEnd;
  }
  if (rec->type == kDnsTypeA && section != Section::Authority) {
    // Only the first four bytes become the address; longer data up to 255 bytes is accepted, and
    // the next record's start still follows from dataLength.
    if (rec->dataLength < 4 || rec->dataLength > kDnsMaxAddressData) {
      *pos = p;
      return DnsReplyError::BadAddressData;
    }
    reply.copy(p, rec->address.data(), rec->address.size());
  } else if (rec->type == kDnsTypeCname || rec->type == kDnsTypeNs) {
    std::size_t dataCount = 0;
    std::optional<std::string> data = dns_read_name(reply, p, &dataCount);
    // A name that ends beyond its own record data is refused, for example a CNAME whose data
    // length is 3 but whose name takes 5 bytes. A pointer counts only its two bytes, wherever it
    // leads.
    if (!data || dataCount > rec->dataLength) {
      *pos = p;
      return DnsReplyError::BadName;
    }
    rec->dataName = std::move(*data);
  }
  // RFC 1035 3.2.1: the data length says where the next record starts, for
  // every type (an SOA or MX record is more than one name).
  *pos = p + rec->dataLength;
  return DnsReplyError::None;
}

DnsReplyError readSection(ByteView reply, std::size_t* pos, Section section, std::uint16_t n,
                          std::vector<DnsRecord>* out) {
  // n is at most kDnsMaxRecords here, because parse_dns_reply checks the counts first. A failing
  // record ends the section, and the records before it stay in out.
  out->reserve(n);
  for (std::uint16_t i = 0; i < n; ++i) {
    DnsRecord rec{};
    const DnsReplyError e = readRecord(reply, pos, section, &rec);
    if (e != DnsReplyError::None) return e;
    out->push_back(std::move(rec));
  }
  return DnsReplyError::None;
}

}  // namespace

std::size_t dns_encode_name(std::uint8_t* out, std::size_t outSize, const char* host) {
  if (!host || !*host) return 0;
  std::size_t len = std::strlen(host);
  // After this step a lone "." is empty, and the loop refuses it as an empty part.
  if (host[len - 1] == '.') --len;  // "name." is the same name, fully qualified
  std::size_t w = 0;
  std::size_t start = 0;
  // start moves one past each dot, so the loop ends once start passes len. Example "a.bc": the
  // parts are "a" (0..1) and "bc" (2..4), start becomes 5, and the output is 1 'a' 2 'b' 'c' 0,
  // six bytes. An empty part, as in "a..b" or ".a", returns 0.
  while (start <= len) {
    const char* dot = static_cast<const char*>(std::memchr(host + start, '.', len - start));
    const std::size_t end = dot ? static_cast<std::size_t>(dot - host) : len;
    const std::size_t part = end - start;
    if (part == 0 || part > kMaxLabel) return 0;
    // The final + 1 keeps room for the closing zero byte, so the write after the loop always fits.
    if (w + 1 + part + 1 > kMaxEncodedName || w + 1 + part + 1 > outSize) return 0;
    out[w++] = static_cast<std::uint8_t>(part);
    std::memcpy(out + w, host + start, part);
    w += part;
    start = end + 1;
  }
  out[w++] = 0;
  return w;
}

std::size_t dns_build_query(std::uint8_t* out, std::size_t outSize, const char* host, std::uint16_t id) {
  if (outSize < kHeaderSize + 4) return 0;
  // Four bytes are held back for the question's type and class after the name. For "a.bc" the
  // query is 12 + 6 + 4 = 22 bytes.
  const std::size_t nameLen = dns_encode_name(out + kHeaderSize, outSize - kHeaderSize - 4, host);
  if (nameLen == 0) return 0;
  putBe16(out, id);
  out[2] = 0x01;  // RD: recursion desired; QR 0, opcode QUERY, not AA, not TC
  out[3] = 0x00;
  putBe16(out + 4, 1);   // QDCOUNT
  putBe16(out + 6, 0);   // ANCOUNT
  putBe16(out + 8, 0);   // NSCOUNT
  putBe16(out + 10, 0);  // ARCOUNT
  putBe16(out + kHeaderSize + nameLen, kDnsTypeA);
  putBe16(out + kHeaderSize + nameLen + 2, 1);  // class IN
  return kHeaderSize + nameLen + 4;
}

std::optional<std::string> dns_read_name(ByteView reply, std::size_t pos, std::size_t* count) {
  std::string name;
  std::size_t p = pos;
  std::size_t used = 0;
  bool jumped = false;
  int jumps = 0;
  // p walks the labels and follows pointers. used is fixed at the first pointer, because the bytes
  // after that point belong to a name elsewhere in the reply.
  for (;;) {
    if (!reply.has(p, 1)) return std::nullopt;
    const std::uint8_t len = reply.u8(p);
    if (len == 0) {
      if (!jumped) used = p - pos + 1;
      break;
    }
    if (len >= 0xC0) {  // compression pointer: 11 followed by a 14-bit offset
      if (!reply.has(p, 2)) return std::nullopt;
      if (!jumped) used = p - pos + 2;
      jumped = true;
      if (++jumps > kMaxPointerJumps) return std::nullopt;
      // Example: the bytes C0 0C point to offset 12, where the question's name starts. A target
      // outside the reply fails at the has() check on the next turn.
      p = (static_cast<std::size_t>(len & 0x3F) << 8) | reply.u8(p + 1);
      continue;
    }
    if (len > kMaxLabel) return std::nullopt;  // label types 01 and 10 are reserved
    if (!reply.has(p + 1, len)) return std::nullopt;
    if (!name.empty()) name.push_back('.');
    name.append(reinterpret_cast<const char*>(reply.data() + p + 1), len);
    if (name.size() > kDnsMaxNameLength) return std::nullopt;
    p += 1 + static_cast<std::size_t>(len);
  }
  if (count) *count = used;
  return name;
}

DnsReply parse_dns_reply(ByteView reply) {
  DnsReply r;
  auto fail = [&r](DnsReplyError e, std::size_t at) {
    r.error = e;
    r.errorOffset = at;
    r.address = kDnsFailure;
    return r;
  };
  // fail returns a copy of r with the error, the offset and kDnsFailure set; any header fields
  // already read stay in it.
  if (!reply.has(0, kHeaderSize)) return fail(DnsReplyError::ShortHeader, reply.size());
  r.hasHeader = true;
  r.id = reply.be16(0);
  r.flags = reply.be16(2);
  r.questionCount = reply.be16(4);
  r.answerCount = reply.be16(6);
  r.authorityCount = reply.be16(8);
  r.additionalCount = reply.be16(10);
  // Offset 6 is where the answer count sits in the header.
  if (r.answerCount == 0) return fail(DnsReplyError::NoAnswers, 6);
  // This limit caps the work done and the reserve in readSection.
  if (r.answerCount > kDnsMaxRecords || r.authorityCount > kDnsMaxRecords ||
      r.additionalCount > kDnsMaxRecords)
    return fail(DnsReplyError::TooManyRecords, 6);

  // The question section echoes the query: name, type, class.
  std::size_t pos = kHeaderSize;
  for (std::uint16_t i = 0; i < r.questionCount; ++i) {
    std::size_t count = 0;
    if (!dns_read_name(reply, pos, &count)) return fail(DnsReplyError::BadName, pos);
    if (!reply.has(pos + count, 4)) return fail(DnsReplyError::PastEnd, pos + count);
    // Steps over the name plus the type and class, two bytes each.
    pos += count + 4;
  }
  DnsReplyError e = readSection(reply, &pos, Section::Answer, r.answerCount, &r.answers);
  if (e == DnsReplyError::None)
    e = readSection(reply, &pos, Section::Authority, r.authorityCount, &r.authority);
  if (e == DnsReplyError::None)
    e = readSection(reply, &pos, Section::Additional, r.additionalCount, &r.additional);
  if (e != DnsReplyError::None) return fail(e, pos);

  // Each A answer overwrites the one before, so the last one wins; the names of CNAME records are
  // not followed.
  for (const DnsRecord& a : r.answers) {
    if (a.type != kDnsTypeA) continue;
    std::memcpy(&r.address, a.address.data(), 4);  // already network order
  }
  if (r.address == kDnsFailure) {
    // All ones may also be a real answer of 255.255.255.255; it reads as failure either way.
    r.error = DnsReplyError::NoAddress;
    r.errorOffset = pos;
  }
  return r;
}

const char* dnsReplyErrorText(DnsReplyError e) {
  switch (e) {
    case DnsReplyError::None:
      return "none";
    case DnsReplyError::ShortHeader:
      return "header shorter than 12 bytes";
    case DnsReplyError::NoAnswers:
      return "no answers";
    case DnsReplyError::TooManyRecords:
      return "more than 20 records in a section";
    case DnsReplyError::BadName:
      return "malformed name";
    case DnsReplyError::PastEnd:
      return "record runs past the reply";
    case DnsReplyError::BadAddressData:
      return "address record data not 4 to 255 bytes";
    case DnsReplyError::NoAddress:
      return "no address record among the answers";
  }
  // Reached only for a value outside the listed enumerators.
  return "?";
}

}  // namespace vyx
