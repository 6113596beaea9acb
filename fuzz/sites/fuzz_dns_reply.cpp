// Feeds arbitrary bytes to the DNS reply parser and checks what it promises:
// no read outside the bytes (ASan), at most 20 records per section, names of
// at most 255 characters, and an address only from the last A answer. The
// same bytes, taken as a host name, must survive encoding and reading back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sites/dns_wire.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void checkReply(const std::uint8_t* data, std::size_t size) {
  const vyx::ByteView v(data, size);
  const vyx::DnsReply r = vyx::parse_dns_reply(v);
  check(r.answers.size() <= vyx::kDnsMaxRecords && r.authority.size() <= vyx::kDnsMaxRecords &&
        r.additional.size() <= vyx::kDnsMaxRecords);
  for (const auto* section : {&r.answers, &r.authority, &r.additional})
    for (const vyx::DnsRecord& rec : *section) {
      check(rec.name.size() <= vyx::kDnsMaxNameLength && rec.dataName.size() <= vyx::kDnsMaxNameLength);
      check(rec.fixedOffset + 10 + rec.dataLength <= size);
    }
  if (r.error != vyx::DnsReplyError::None) {
    check(r.address == vyx::kDnsFailure);
    return;
  }
  check(r.answers.size() == r.answerCount && r.authority.size() == r.authorityCount &&
        r.additional.size() == r.additionalCount);
  std::uint32_t last = vyx::kDnsFailure;
  for (const vyx::DnsRecord& a : r.answers)
    if (a.type == vyx::kDnsTypeA) std::memcpy(&last, a.address.data(), 4);
  check(r.address == last && last != vyx::kDnsFailure);

  // A name read anywhere occupies bytes inside the reply.
  if (size > 0) {
    std::size_t count = 0;
    const std::size_t pos = data[0] % size;
    if (auto name = vyx::dns_read_name(v, pos, &count)) check(count >= 1 && pos + count <= size);
  }
}

void checkNameRoundTrip(const std::uint8_t* data, std::size_t size) {
  const std::string host(reinterpret_cast<const char*>(data),
                         strnlen(reinterpret_cast<const char*>(data), size));
  std::uint8_t wire[300];
  const std::size_t n = vyx::dns_encode_name(wire, sizeof wire, host.c_str());
  if (n == 0) return;
  check(n <= 255);
  std::size_t count = 0;
  const auto back = vyx::dns_read_name(vyx::ByteView(wire, n), 0, &count);
  check(back.has_value() && count == n);
  const std::string expected = host.back() == '.' ? host.substr(0, host.size() - 1) : host;
  check(*back == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  checkReply(data, size);
  checkNameRoundTrip(data, size);
  return 0;
}
