// Builds DNS messages byte by byte for the resolver tests: well-formed
// replies and the broken ones a hostile or buggy server could send.
#pragma once
#include <arpa/inet.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vyx::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes be16(std::uint16_t v) {
  return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

inline Bytes header(std::uint16_t id, std::uint16_t an, std::uint16_t ns = 0, std::uint16_t ar = 0,
                    std::uint16_t qd = 1) {
  return cat({be16(id), be16(0x8180), be16(qd), be16(an), be16(ns), be16(ar)});
}

// Label form of a dotted name, with the final zero.
inline Bytes name(std::string_view dotted) {
  Bytes out;
  std::size_t start = 0;
  while (start < dotted.size()) {
    std::size_t dot = dotted.find('.', start);
    if (dot == std::string_view::npos) dot = dotted.size();
    out.push_back(static_cast<std::uint8_t>(dot - start));
    out.insert(out.end(), dotted.begin() + start, dotted.begin() + dot);
    start = dot + 1;
  }
  out.push_back(0);
  return out;
}

// A compression pointer to `offset`.
inline Bytes ptr(std::uint16_t offset) {
  return be16(static_cast<std::uint16_t>(0xC000 | offset));
}

inline Bytes question(std::string_view dotted) {
  return cat({name(dotted), be16(1), be16(1)});
}

// A resource record; `dataLength` overrides the true length of `data`.
inline Bytes rr(const Bytes& owner, std::uint16_t type, const Bytes& data, int dataLength = -1) {
  const auto len = static_cast<std::uint16_t>(dataLength < 0 ? data.size() : dataLength);
  return cat({owner, be16(type), be16(1), Bytes{0, 0, 0x0E, 0x10}, be16(len), data});
}

inline Bytes ipv4(const char* dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  const auto* p = reinterpret_cast<const std::uint8_t*>(&a.s_addr);
  return {p[0], p[1], p[2], p[3]};
}

// The address as dns_resolve_host returns it (network byte order).
inline std::uint32_t netAddr(const char* dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  return a.s_addr;
}

// The usual good answer for `host`: one A record whose owner points back at
// the question name.
inline Bytes simpleReply(std::uint16_t id, std::string_view host, const char* address) {
  return cat({header(id, 1), question(host), rr(ptr(12), 1, ipv4(address))});
}

}  // namespace vyx::test
