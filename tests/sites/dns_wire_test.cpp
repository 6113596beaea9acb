// DNS wire format: name encoding, the query, name reading with compression,
// and reply parsing with every way a reply can break the format.
#include "sites/dns_wire.h"

#include <gtest/gtest.h>

#include "dns_test_messages.h"

namespace vyx {
namespace {

using test::be16;
using test::Bytes;
using test::cat;
using test::header;
using test::ipv4;
using test::name;
using test::netAddr;
using test::ptr;
using test::question;
using test::rr;

// dns_encode_name returns the byte count written, or 0 when the name is refused or does not fit. A
// refused name compares equal to the empty Bytes here.
TEST(DnsEncodeName, LabelForm) {
  const std::string label63(63, 'x');
  // 63 + 1 + 63 + 1 + 63 + 1 + 61 = 253 characters. Encoded, that is 253 plus a leading length
  // byte and the final zero, so 255 bytes.
  const std::string name253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'y');
  struct Case {
    const char* what;
    std::string host;
    Bytes expected;  // empty: refused
  } cases[] = {
      {"two labels", "a.bc", {1, 'a', 2, 'b', 'c', 0}},
      {"trailing dot ends the name", "a.bc.", {1, 'a', 2, 'b', 'c', 0}},
      {"case kept", "Cam.NET", {3, 'C', 'a', 'm', 3, 'N', 'E', 'T', 0}},
      {"one label", "localhost", name("localhost")},
      {"63-character label", label63 + ".a", name(label63 + ".a")},
      {"253 characters (255 encoded)", name253, name(name253)},
      {"empty", "", {}},
      {"only a dot", ".", {}},
      {"empty middle label", "a..b", {}},
      {"leading dot", ".a", {}},
      {"64-character label", std::string(64, 'x') + ".a", {}},
      {"254 characters", name253 + "y", {}},
  };
  for (const Case& c : cases) {
    std::uint8_t out[300];
    const std::size_t n = dns_encode_name(out, sizeof out, c.host.c_str());
    EXPECT_EQ(Bytes(out, out + n), c.expected) << c.what;
  }
  // "a.bc" needs 6 bytes, one more than this buffer.
  std::uint8_t small[5];
  EXPECT_EQ(dns_encode_name(small, sizeof small, "a.bc"), 0u) << "does not fit";
}

TEST(DnsBuildQuery, StandardQueryForARecord) {
  std::uint8_t out[kDnsMaxQuerySize];
  const std::size_t n = dns_build_query(out, sizeof out, "a.bc", 0x1234);
  // The bytes are the id 0x1234, flags with the standard recursion-desired bit, one question and
  // no other records. Then comes the name, type A (1) and class IN (1): 12 + 6 + 4 = 22 bytes.
  const Bytes expected = {0x12, 0x34, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0, 1, 'a', 2, 'b', 'c', 0, 0, 1, 0, 1};
  ASSERT_EQ(n, 22u);
  EXPECT_EQ(Bytes(out, out + n), expected);
  // An empty label makes the whole query fail with 0.
  EXPECT_EQ(dns_build_query(out, sizeof out, "a..bc", 1), 0u);
}

// The count is the number of bytes the name takes at pos, not the length of the expanded text.
// Pointer loops, out-of-range pointers, cut or unterminated labels, and the reserved top bits 01
// and 10 all give nullopt.
TEST(DnsReadName, CountsTheBytesAtThePosition) {
  // Offset 0: www.example.com; offset 17: "cam" + pointer to offset 4 (example.com).
  const Bytes msg = cat({name("www.example.com"), Bytes{3, 'c', 'a', 'm'}, ptr(4)});
  struct Case {
    const char* what;
    Bytes bytes;
    std::size_t pos;
    std::optional<std::string> expected;
    std::size_t count;
  } cases[] = {
      {"plain name: all bytes with the zero", msg, 0, "www.example.com", 17},
      {"labels then pointer: bytes before it plus 2", msg, 17, "cam.example.com", 6},
      {"pointer only", cat({msg, ptr(17)}), 23, "cam.example.com", 2},
      {"root name", Bytes{0}, 0, "", 1},
      {"pointer to itself", ptr(0), 0, std::nullopt, 0},
      {"two pointers to each other", cat({ptr(2), ptr(0)}), 0, std::nullopt, 0},
      {"label then pointer back to it grows past 255", cat({Bytes{3, 'a', 'b', 'c'}, ptr(0)}), 0,
       std::nullopt, 0},
      {"pointer outside the reply", cat({Bytes{1, 'a'}, ptr(200)}), 0, std::nullopt, 0},
      {"pointer cut in half", Bytes{1, 'a', 0xC0}, 0, std::nullopt, 0},
      {"label runs past the end", Bytes{5, 'a', 'b'}, 0, std::nullopt, 0},
      {"no final zero", Bytes{1, 'a'}, 0, std::nullopt, 0},
      {"position past the end", Bytes{0}, 1, std::nullopt, 0},
      {"reserved label type 01", Bytes{0x41, 'a', 0}, 0, std::nullopt, 0},
      {"reserved label type 10", Bytes{0x80, 'a', 0}, 0, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    std::size_t count = 0;
    const auto got = dns_read_name(ByteView(c.bytes.data(), c.bytes.size()), c.pos, &count);
    EXPECT_EQ(got, c.expected) << c.what;
    // The count is checked only for names that were read.
    if (c.expected) {
      EXPECT_EQ(count, c.count) << c.what;
    }
  }
}

TEST(DnsReadName, LongestNameIs255Characters) {
  const std::string l63(63, 'x');
  // Four 63-character labels and three dots make exactly 255 characters. Adding ".a" gives 257 and
  // is refused.
  const std::string n255 = l63 + "." + l63 + "." + l63 + "." + l63;
  const Bytes ok = name(n255);
  EXPECT_EQ(dns_read_name(ByteView(ok.data(), ok.size()), 0, nullptr), n255);
  const Bytes tooLong = name(n255 + ".a");
  EXPECT_EQ(dns_read_name(ByteView(tooLong.data(), tooLong.size()), 0, nullptr), std::nullopt);
}

// A reply to the query for cam.example.com with identifier 7.
const std::string kHost = "cam.example.com";
// Appends the records as given, without checking them against the counts. This lets tests declare
// more records than the reply holds. The question for kHost ends at 12 + 17 + 4 = 33.
Bytes reply(std::uint16_t an, std::uint16_t ns, std::uint16_t ar, std::initializer_list<Bytes> records) {
  Bytes out = cat({header(7, an, ns, ar), question(kHost)});
  for (const Bytes& r : records) out.insert(out.end(), r.begin(), r.end());
  return out;
}

DnsReply parse(const Bytes& b) {
  return parse_dns_reply(ByteView(b.data(), b.size()));
}

// The cases show the address read from the last A record among the answers. Longer A data gives
// its first four bytes. Other record types are skipped by their data length, and the authority and
// additional sections never supply the address.
TEST(DnsParseReply, WellFormedReplies) {
  const Bytes aliasName = name("edge.cdn.example.net");
  const Bytes soaData = cat({name("ns1.example.com"), name("admin.example.com"), Bytes(20, 0)});
  struct Case {
    const char* what;
    Bytes bytes;
    const char* address;
  } cases[] = {
      // The alias name is the first answer's data, at offset 12 + 21 + 12 = 45.
      {"CNAME then A", reply(2, 0, 0, {rr(ptr(12), 5, aliasName), rr(ptr(45), 1, ipv4("10.1.2.3"))}),
       "10.1.2.3"},
      {"two A records: the last counts",
       reply(2, 0, 0, {rr(ptr(12), 1, ipv4("10.0.0.1")), rr(ptr(12), 1, ipv4("10.0.0.2"))}), "10.0.0.2"},
      {"uncompressed owner", reply(1, 0, 0, {rr(name(kHost), 1, ipv4("192.0.2.7"))}), "192.0.2.7"},
      {"A data longer than 4: first four bytes",
       reply(1, 0, 0, {rr(ptr(12), 1, cat({ipv4("192.0.2.8"), be16(9)}))}), "192.0.2.8"},
      {"NS and SOA in authority, A in additional: the answer counts",
       reply(1, 2, 1,
             {rr(ptr(12), 1, ipv4("192.0.2.9")), rr(name("example.com"), 2, name("ns1.example.com")),
              rr(name("example.com"), 6, soaData), rr(name("ns1.example.com"), 1, ipv4("192.0.2.53"))}),
       "192.0.2.9"},
      {"MX in the answers is stepped over by its data length",
       reply(2, 0, 0,
             {rr(ptr(12), 15, cat({be16(10), name("mail.example.com")})), rr(ptr(12), 1, ipv4("192.0.2.4"))}),
       "192.0.2.4"},
  };
  for (const Case& c : cases) {
    const DnsReply r = parse(c.bytes);
    EXPECT_EQ(r.error, DnsReplyError::None) << c.what << ": " << dnsReplyErrorText(r.error);
    EXPECT_EQ(r.address, netAddr(c.address)) << c.what;
  }
}

// Each answer keeps its expanded owner name. A CNAME also keeps its target in dataName.
TEST(DnsParseReply, CnameAnswerCarriesTheAliasName) {
  const DnsReply r = parse(reply(
      2, 0, 0,
      {rr(ptr(12), 5, name("edge.cdn.example.net")), rr(name("edge.cdn.example.net"), 1, ipv4("10.1.2.3"))}));
  ASSERT_EQ(r.answers.size(), 2u);
  EXPECT_EQ(r.answers[0].name, kHost);
  EXPECT_EQ(r.answers[0].dataName, "edge.cdn.example.net");
  EXPECT_EQ(r.answers[1].name, "edge.cdn.example.net");
  EXPECT_EQ(r.address, netAddr("10.1.2.3"));
}

TEST(DnsParseReply, CompressedOwnerTakesTwoBytes) {
  const DnsReply r =
      parse(reply(2, 0, 0, {rr(ptr(12), 1, ipv4("10.0.0.1")), rr(ptr(12), 1, ipv4("10.0.0.2"))}));
  ASSERT_EQ(r.answers.size(), 2u);
  // Header plus question: 12 + 15 + 2 + 4 = 33. The encoded name is the text length plus 2.
  const std::size_t afterQuestion = 12 + kHost.size() + 2 + 4;
  // fixedOffset is where the type field starts, right after the 2-byte owner pointer: 35.
  EXPECT_EQ(r.answers[0].fixedOffset, afterQuestion + 2);
  // The second record starts after 2 owner bytes, 10 fixed bytes (type, class, TTL, data length)
  // and 4 data bytes, then has its own 2-byte pointer: 51.
  EXPECT_EQ(r.answers[1].fixedOffset, afterQuestion + 2 + 10 + 4 + 2);
  EXPECT_EQ(r.answers[1].name, kHost);
}

// Each case expects its own error, and the address stays kDnsFailure every time.
TEST(DnsParseReply, RepliesWithoutAnAddress) {
  struct Case {
    const char* what;
    Bytes bytes;
    DnsReplyError error;
  } cases[] = {
      {"no answers though additional holds A", reply(0, 0, 1, {rr(ptr(12), 1, ipv4("10.9.9.9"))}),
       DnsReplyError::NoAnswers},
      {"only a CNAME", reply(1, 0, 0, {rr(ptr(12), 5, name("other.example.com"))}), DnsReplyError::NoAddress},
      {"11-byte header", Bytes(11, 0), DnsReplyError::ShortHeader},
  };
  for (const Case& c : cases) {
    const DnsReply r = parse(c.bytes);
    EXPECT_EQ(r.error, c.error) << c.what;
    EXPECT_EQ(r.address, kDnsFailure) << c.what;
  }
}

TEST(DnsParseReply, MalformedRepliesGiveFailure) {
  const Bytes good = rr(ptr(12), 1, ipv4("10.0.0.1"));
  // Twenty-one copies of one good answer, so only the record count can cause the refusal.
  std::vector<Bytes> twentyOne(21, good);
  Bytes many = cat({header(7, 21), question(kHost)});
  for (const Bytes& b : twentyOne) many.insert(many.end(), b.begin(), b.end());
  const std::string l63(63, 'x');
  // Four 63-character labels, four dots and "a" make 257 characters, past the 255 limit.
  const Bytes longOwner = name(l63 + "." + l63 + "." + l63 + "." + l63 + ".a");
  // A complete one-answer reply. The answer is 2 owner bytes, 10 fixed bytes and 4 data bytes.
  // Dropping 2 bytes cuts the A data, and dropping 8 cuts into the fixed part.
  const Bytes cut = reply(1, 0, 0, {good});
  struct Case {
    const char* what;
    Bytes bytes;
    DnsReplyError error;
  } cases[] = {
      {"21 answers", many, DnsReplyError::TooManyRecords},
      {"21 additional records", reply(1, 0, 21, {good}), DnsReplyError::TooManyRecords},
      {"owner pointer loop", reply(1, 0, 0, {rr(ptr(33), 1, ipv4("10.0.0.1"))}), DnsReplyError::BadName},
      {"owner pointer outside the reply", reply(1, 0, 0, {rr(ptr(0x3FFF), 1, ipv4("10.0.0.1"))}),
       DnsReplyError::BadName},
      {"owner name over 255 characters", reply(1, 0, 0, {rr(longOwner, 1, ipv4("10.0.0.1"))}),
       DnsReplyError::BadName},
      {"A data runs past the reply", Bytes(cut.begin(), cut.end() - 2), DnsReplyError::PastEnd},
      {"fixed part cut", Bytes(cut.begin(), cut.end() - 8), DnsReplyError::PastEnd},
      {"second answer missing", reply(2, 0, 0, {good}), DnsReplyError::BadName},
      {"question runs past the reply", cat({header(7, 1), name(kHost), be16(1)}), DnsReplyError::PastEnd},
      {"A data of 3 bytes", reply(1, 0, 0, {rr(ptr(12), 1, Bytes{10, 0, 0})}), DnsReplyError::BadAddressData},
      {"A data of 256 bytes", reply(1, 0, 0, {rr(ptr(12), 1, Bytes(256, 1))}), DnsReplyError::BadAddressData},
      {"CNAME name longer than its data", reply(2, 0, 0, {rr(ptr(12), 5, name("a.b"), 2), good}),
       DnsReplyError::BadName},
      // The NS data sits at 12 + 21 + 16 + 12 = 61 and points at itself.
      {"authority NS data loops", reply(1, 1, 0, {good, rr(ptr(12), 2, ptr(61))}), DnsReplyError::BadName},
      {"data length past the end in additional", reply(1, 0, 1, {good, rr(ptr(12), 16, Bytes{1, 2}, 40)}),
       DnsReplyError::PastEnd},
  };
  for (const Case& c : cases) {
    const DnsReply r = parse(c.bytes);
    EXPECT_EQ(r.error, c.error) << c.what << ": got " << dnsReplyErrorText(r.error);
    EXPECT_EQ(r.address, kDnsFailure) << c.what;
  }
}

}  // namespace
}  // namespace vyx
