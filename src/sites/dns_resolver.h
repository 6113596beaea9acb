// The client's own DNS resolver: one A-record query over UDP to a configured
// server, instead of the operating system's resolver. Names under the DDNS
// provider's domain go to the provider's DNS server, all others to a public
// recursive server. The user may pick the operating system's resolver
// instead (DnsSource::System); resolveHost() asks the one the settings name,
// and only that one.
//
// Threads: dns_resolve_host runs on the caller's thread (a live or playback
// session driver, or the DDNS lookup running there) and blocks it for at
// most 3 seconds; it returns early with a failure when the calling thread's
// cancellation token is set (checked every 50 ms). It keeps no state between
// calls and uses only its own buffers, so calls from several drivers at once
// do not interfere. It writes its trace lines to standard output (or standard
// error, or nowhere: DnsConfig::trace), one printf per line; lines of
// parallel calls may interleave.
#pragma once
#include <cstdint>
#include <string>

#include "sites/dns_wire.h"

namespace vyx {

// Where the resolver's trace lines go: standard output in the window;
// standard error, or nowhere, in a command-line tool whose standard output
// carries its report.
enum class DnsTraceSink { StandardOutput, StandardError, None };

// Who answers: the client's own resolver asking the servers of the settings,
// or the operating system's resolver (its hosts file and configured servers;
// the server fields are then not used).
enum class DnsSource { Servers, System };

struct DnsConfig {
  std::string providerDomain;  // checked with a leading dot, in lower case
  std::string providerServer;  // dotted IPv4 of the provider's DNS server
  std::string publicServer;    // dotted IPv4 of the public recursive server
  std::uint16_t port = 53;
  DnsTraceSink trace = DnsTraceSink::StandardOutput;
  DnsSource source = DnsSource::Servers;

  // The build-time settings (common/settings.h) and port 53.
  static DnsConfig fromSettings();
  // Every name to one server (dotted IPv4), the provider's names too.
  static DnsConfig oneServer(const std::string& server, std::uint16_t port = 53);
  // The operating system's resolver.
  static DnsConfig system();
};

// 300 waits of 10 ms: how long the resolver waits for the reply.
inline constexpr int kDnsReplyWaitMs = 3000;

// The server a host is asked at: the provider server when the lower-cased
// host contains "." + the provider domain (any letter case), else the
// public server. An empty provider domain sends every host to the public
// server.
const std::string& dns_server_for(const char* host, const DnsConfig& cfg);

// Resolves host (a zero-terminated name, sent in the case given) to the IPv4
// address of its last A answer, in network byte order, or kDnsFailure: no
// reply from the server within 3 seconds, a receive error, a malformed reply
// (see parse_dns_reply), no A answer, a name that cannot be encoded, a server
// setting that is not a dotted IPv4 address, or cancellation. Only a
// datagram from the queried server's address and port carrying the query's
// random identifier is taken as the reply; others are ignored.
std::uint32_t dns_resolve_host(const char* host, const DnsConfig& cfg);

// A host name's IPv4 address (network byte order) from the resolver `cfg`
// names: the operating system's (osResolveIPv4) for DnsSource::System, else
// dns_resolve_host. The other one is never asked, so a lookup stays on the
// server the user chose. kDnsFailure when it cannot resolve the name.
std::uint32_t resolveHost(const char* host, const DnsConfig& cfg);

}  // namespace vyx
