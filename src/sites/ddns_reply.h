// Reading the vendor DDNS service's answer: a redirect page whose link
// <a HREF="http://ADDRESS:PORT/..."> carries the DVR's present address. Pure
// function over the received bytes (no state), so it can be fuzzed alone.
#pragma once
#include <string>
#include <string_view>

namespace vyx {

// The DVR address buffer of a session (m_dvr_addr): 260 bytes, so at most
// 259 characters.
inline constexpr std::size_t kDvrAddrSize = 260;

struct DdnsReply {
  int result = -1;      // 0 address found, -1 not the expected redirect, -2 "DVR_Error="
  std::string address;  // with result 0: a host name or dotted IPv4 address
};

// Checks, in this order, as text searches over the reply up to its first NUL:
// "Location:" and "Server:" must both occur (else -1); "DVR_Error=" gives -2;
// the link marker <a HREF="http:// must occur (else -1). The address runs
// from the marker to the first ':' or '/' after it (none: -1). It must be
// 1 to 259 letters, digits, '.' or '-' (a host name or dotted IPv4 address);
// anything else, which would end up in RTSP request lines, gives -1.
DdnsReply parse_ddns_reply(std::string_view reply);

// True when text is a plain host name or dotted IPv4 address: 1 to 259
// characters, each a letter, a digit, '.' or '-'.
bool isPlainHostText(std::string_view text);

}  // namespace vyx
