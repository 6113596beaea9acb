#include "sites/ddns_reply.h"

namespace vyx {

bool isPlainHostText(std::string_view text) {
  if (text.empty() || text.size() >= kDvrAddrSize) return false;
  for (char c : text) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

DdnsReply parse_ddns_reply(std::string_view reply) {
  // The reply is handled as zero-terminated text.
  reply = reply.substr(0, reply.find('\0'));
  DdnsReply r;
  if (reply.find("Location:") == std::string_view::npos || reply.find("Server:") == std::string_view::npos)
    return r;
  if (reply.find("DVR_Error=") != std::string_view::npos) {
    r.result = -2;
    return r;
  }
  constexpr std::string_view kMarker = "<a HREF=\"http://";
  const std::size_t marker = reply.find(kMarker);
  if (marker == std::string_view::npos) return r;
  const std::size_t start = marker + kMarker.size();
  // The host of the link ends at its port (':') or its path ('/'), whichever
  // comes first (RFC 3986 authority).
  const std::size_t end = reply.find_first_of(":/", start);
  if (end == std::string_view::npos) return r;
  const std::string_view address = reply.substr(start, end - start);
  if (!isPlainHostText(address)) return r;
  r.result = 0;
  r.address.assign(address);
  return r;
}

}  // namespace vyx
