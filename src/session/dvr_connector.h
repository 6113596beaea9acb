// Opens one channel's TCP connection to the DVR (connectToDvr): resolves the
// address once per session (cached in m_device_s_addr), sets the socket up
// (no-delay, 5,120-byte send and 65,536-byte receive buffers, non-blocking)
// and waits at most 3 seconds for the connection, in slices of 100 ms that
// look at the calling thread's cancel token.
//
// Name resolution: a dotted IPv4 address is used as it is; any other name goes
// to the DNS resolver function (DnsResolve) with the session's resolver
// settings, and when that cannot resolve it, to the operating system's
// resolver. Set the resolver and its settings before a session starts (main
// thread); connectToDvr runs on the session driver's thread.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "common/settings.h"
#include "session/session_state.h"

namespace vyx {

// Where the session's own DNS resolver sends its queries. Tests point every
// server at loopback.
struct ResolverSettings {
  std::string provider_domain = settings::kDdnsProviderDomain;  // names under it go to provider_server
  std::string provider_server = settings::kProviderDnsServer;   // dotted IPv4
  std::string public_server = settings::kPublicDnsServer;       // dotted IPv4
  std::uint16_t port = 53;
};

// Resolves a host name to an IPv4 address in network byte order, or
// 0xFFFFFFFF when it cannot. The default asks the operating system.
using DnsResolve = std::function<std::uint32_t(const char* host, const ResolverSettings& settings)>;

class DvrConnector {
 public:
  static constexpr int kConnectWaitMs = 3000;

  explicit DvrConnector(SessionState& state);

  void setDnsResolve(DnsResolve resolve);
  ResolverSettings& resolverSettings() { return settings_; }

  // A connected non-blocking socket, or -1 (the socket is closed on every failure).
  int connectToDvr(const char* addr, int port);

 private:
  bool resolve(const char* addr, std::uint32_t* out);

  SessionState& state_;
  DnsResolve resolve_;
  bool resolveIsOs_ = true;  // the default: no second OS lookup after it failed
  ResolverSettings settings_;
};

}  // namespace vyx
