// Opens one channel's TCP connection to the DVR (connectToDvr): resolves the
// address once per session (cached in m_device_s_addr), sets the socket up
// (no-delay, 5,120-byte send and 65,536-byte receive buffers, non-blocking)
// and waits at most 3 seconds for the connection, in slices of 100 ms that
// look at the calling thread's cancel token.
//
// Name resolution: a dotted IPv4 address is used as it is; any other name goes
// to the resolver function (DnsResolve, resolveHost unless a test sets its
// own) with the start's choice (SessionState::dnsChoice) or else the
// session's DNS settings, and to no other resolver: a name the chosen one
// cannot resolve fails the connection. Set the resolver and the settings
// before a session starts (main thread); connectToDvr runs on the session
// driver's thread.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "session/session_state.h"
#include "sites/dns_resolver.h"

namespace vyx {

// Resolves a host name to an IPv4 address in network byte order, or
// 0xFFFFFFFF when it cannot.
using DnsResolve = std::function<std::uint32_t(const char* host, const DnsConfig& settings)>;

class DvrConnector {
 public:
  static constexpr int kConnectWaitMs = 3000;

  explicit DvrConnector(SessionState& state);

  // nullptr: resolveHost.
  void setDnsResolve(DnsResolve resolve);
  // The session's DNS settings (the operating system's resolver until set).
  void setDnsConfig(DnsConfig dns) { dns_ = std::move(dns); }
  const DnsConfig& dnsConfig() const { return dns_; }

  // A connected non-blocking socket, or -1 (the socket is closed on every failure).
  int connectToDvr(const char* addr, int port);

 private:
  bool resolve(const char* addr, std::uint32_t* out);

  SessionState& state_;
  DnsResolve resolve_;
  DnsConfig dns_ = DnsConfig::system();
};

}  // namespace vyx
