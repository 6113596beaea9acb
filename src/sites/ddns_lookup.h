// DDNS lookup over HTTP (req_tarka_ddns): a DVR without a fixed address is
// named under the vendor's DDNS domain; that name leads to the vendor's web
// service, which answers one plain "GET /" with a redirect page carrying the
// DVR's present address. The session drivers call this before connecting,
// then connect to the address found with the port the user gave.
//
// Threads: runs on the calling session driver's thread and blocks it for at
// most 3 s (connect) + the send waits + 3 s (reply) + the DNS lookup; every
// wait is sliced and returns -1 within 50 ms once the calling thread's
// cancellation token (common/cancel.h) is set. Keeps no state; the caller
// owns the address buffer and the session error flag it may write.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "sites/ddns_reply.h"
#include "sites/dns_resolver.h"

namespace vyx {

struct DdnsConfig {
  std::string ddnsDomain;          // vendor DDNS domain
  std::uint16_t servicePort = 80;  // HTTP port of the vendor's service
  DnsConfig dns;                   // resolves the service host when it is not dotted (resolveHost)

  // The build-time settings (common/settings.h), port 80.
  static DdnsConfig fromSettings();
  // True when the lower-cased DVR address contains the vendor DDNS domain
  // (an empty domain setting matches nothing).
  bool isDdnsAddress(std::string_view lowerCasedAddress) const;
};

// Asks the DDNS service which address the DVR named `host` has now.
//   channel   printed in the log lines (the drivers pass 0)
//   host      the lower-cased DVR address; resolved (unless dotted IPv4)
//             to find the service
//   dvrAddr   in: the DVR address as the user typed it, sent as the HTTP
//             "Host:"; out, only on success: the address from the reply. A
//             buffer of kDvrAddrSize (260) bytes, zero-terminated.
//   lastErrno the session error flag (m_last_errno), or nullptr: sending
//             stops with -1 while it is non-zero; a fatal send error stores
//             -2 in it and a hard receive error -3.
// Returns 0 with the address in dvrAddr; -2 when the service answered
// "DVR_Error=" (it does not know the name); -1 for every other failure: an
// empty host, a typed address that is not a visible-ASCII token or makes the
// request longer than 259 bytes, no address for the service, socket,
// connect, send or receive failure, a time-out, cancellation, or a reply
// that is not the expected redirect with a plain host name or dotted IPv4
// address.
int req_tarka_ddns(int channel, const char* host, const DdnsConfig& cfg, char* dvrAddr,
                   std::atomic<int>* lastErrno = nullptr);

// The same with the address held in a std::string (at most 259 characters).
int req_tarka_ddns(int channel, const std::string& host, const DdnsConfig& cfg, std::string& dvrAddr,
                   std::atomic<int>* lastErrno = nullptr);

}  // namespace vyx
