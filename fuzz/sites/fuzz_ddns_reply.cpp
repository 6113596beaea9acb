// Feeds arbitrary text to the DDNS reply parser: an address it hands out is
// always a plain host name or dotted IPv4 address that stands in the link of
// the reply, followed by the link's port or path. Each input is tried as it
// is and behind a header that carries the two headers and the link marker,
// so the address part is reached at once.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sites/ddns_reply.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void checkReply(std::string_view all) {
  const vyx::DdnsReply r = vyx::parse_ddns_reply(all);
  const std::string_view text = all.substr(0, all.find('\0'));
  check(r.result == 0 || r.result == -1 || r.result == -2);
  if (r.result != 0) {
    check(r.address.empty());
    if (r.result == -2) check(text.find("DVR_Error=") != std::string_view::npos);
    return;
  }
  check(vyx::isPlainHostText(r.address));
  check(text.find("Location:") != std::string_view::npos && text.find("Server:") != std::string_view::npos);
  check(text.find("DVR_Error=") == std::string_view::npos);
  const std::string link = "<a HREF=\"http://" + r.address;
  const std::size_t at = text.find("<a HREF=\"http://");
  check(text.compare(at, link.size(), link) == 0);
  check(at + link.size() < text.size() && (text[at + link.size()] == ':' || text[at + link.size()] == '/'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkReply(input);
  checkReply("HTTP/1.1 302 Found\r\nServer: ddns\r\nLocation: x\r\n\r\n<a HREF=\"http://" +
             std::string(input));
  return 0;
}
