/*
 * Turns a host name into one IPv4 address, either through the system's resolver or by one UDP
 * query to a configured DNS server. dns_server_for picks the provider's server for names inside
 * the provider domain and the public server for the rest. dns_resolve_host builds the query with a
 * random identifier and sends it once. receiveReply keeps only a datagram from that server and
 * port that carries the identifier. The reply is parsed and optionally traced, and each failure
 * before parsing returns kDnsFailure with no second attempt.
 */
#include "sites/dns_resolver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "common/log.h"
#include "common/settings.h"
#include "common/unique_fd.h"
#include "sites/cancellable_wait.h"
#include "sites/os_resolver.h"

namespace vyx {
namespace {

constexpr std::size_t kReplyBufferSize = 65536;

// One trace line to the configured stream, flushed so lines of a session
// driver appear in order with its other output.
void trace(std::FILE* out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void trace(std::FILE* out, const char* fmt, ...) {
  // A null stream (DnsTraceSink::None) makes every trace call do nothing.
  if (!out) return;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(out, fmt, ap);
  va_end(ap);
  std::fflush(out);
}

// nullptr: no trace.
std::FILE* traceStream(DnsTraceSink sink) {
  switch (sink) {
    case DnsTraceSink::StandardOutput: return stdout;
    case DnsTraceSink::StandardError: return stderr;
    case DnsTraceSink::None: break;
  }
  return nullptr;
}

// Names from a reply may hold any byte; the trace shows the ones that are
// not printable ASCII as \DDD (RFC 4343) so a reply cannot drive the terminal.
std::string printable(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    // Space, backslash and every byte outside printable ASCII become a backslash and three decimal
    // digits, so escaped and literal text cannot be confused. For example, a newline (10) shows as
    // \010 and a backslash as \092.
    if (c > 0x20 && c < 0x7F && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char esc[5];
      std::snprintf(esc, sizeof esc, "\\%03u", c);
      out += esc;
    }
  }
  return out;
}

std::string dotted(const std::array<std::uint8_t, 4>& a) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
  return buf;
}

std::string addrText(const in_addr& a) {
  // The "?" stays when inet_ntop fails.
  char buf[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &a, buf, sizeof buf);
  return buf;
}

// RFC 5452 4.3: an unpredictable identifier, so a blind spoofer must guess it.
std::uint16_t randomQueryId() {
  std::uint16_t id = 0;
  // Only a full two-byte read is used; a short or failed call falls back to a value taken from the
  // steady clock.
  if (::getrandom(&id, sizeof id, 0) == static_cast<ssize_t>(sizeof id)) return id;
  // No entropy source (never on a running Linux): still not a constant.
  return static_cast<std::uint16_t>(std::chrono::steady_clock::now().time_since_epoch().count() *
                                    2654435761u);
}

void traceReply(std::FILE* out, const DnsReply& r) {
  trace(out, "\nThe response contains : ");
  trace(out, "\n %d Questions.", r.questionCount);
  trace(out, "\n %d Answers.", r.answerCount);
  trace(out, "\n %d Authoritative Servers.", r.authorityCount);
  trace(out, "\n %d Additional records.\n\n", r.additionalCount);
}

void traceRecords(std::FILE* out, const DnsReply& r) {
  for (const DnsRecord& a : r.answers) {
    trace(out, "Name  :  %s ", printable(a.name).c_str());
    if (a.type == kDnsTypeA)
      trace(out, "has IPv4 address :  %s", dotted(a.address).c_str());
    else if (a.type == kDnsTypeCname)
      trace(out, "has alias name : %s", printable(a.dataName).c_str());
    trace(out, "\n");
  }
  for (const DnsRecord& a : r.authority) {
    trace(out, "Name  :  %s ", printable(a.name).c_str());
    if (a.type == kDnsTypeNs) trace(out, "has authoritative nameserver : %s", printable(a.dataName).c_str());
    trace(out, "\n");
  }
  for (const DnsRecord& a : r.additional) {
    trace(out, "Name  :  %s ", printable(a.name).c_str());
    if (a.type == kDnsTypeA) trace(out, "has IPv4 address :  %s", dotted(a.address).c_str());
    trace(out, "\n");
  }
}

enum class Receive { Reply, Failed };

// Waits for the server's reply to query `id` until the 3-second limit;
// datagrams from other senders or with another identifier are dropped.
Receive receiveReply(int fd, const sockaddr_in& server, std::uint16_t id, std::vector<std::uint8_t>& buf,
                     std::size_t* len) {
  using Clock = std::chrono::steady_clock;
  // There is one deadline for the whole wait, so stray datagrams do not extend it.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kDnsReplyWaitMs);
  log::RateLimit ignoredLog;  // a flood of stray datagrams logs a few lines only
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The remaining time is clamped at zero; waitForSocket then returns Timeout at once unless the
    // thread was cancelled.
    const WaitResult w = waitForSocket(fd, POLLIN, std::max(left, std::chrono::milliseconds(0)));
    if (w == WaitResult::Cancelled) {
      VYX_LOG(Sites, "DNS: cancelled while waiting for the reply");
      return Receive::Failed;
    }
    if (w == WaitResult::Timeout) {
      VYX_LOG(Sites, "DNS: no reply from %s:%u within %d ms", addrText(server.sin_addr).c_str(),
              ntohs(server.sin_port), kDnsReplyWaitMs);
      return Receive::Failed;
    }
    if (w == WaitResult::Error) {
      VYX_LOG(Sites, "DNS: wait failed, errno %d", errno);
      return Receive::Failed;
    }
    // The socket is non-blocking, so this loop reads every queued datagram and stops at EAGAIN to
    // wait again for the time left.
    for (;;) {  // drain what has arrived
      sockaddr_in from{};
      socklen_t fromLen = sizeof from;
      const ssize_t n =
          ::recvfrom(fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        VYX_LOG(Sites, "DNS: recvfrom failed, errno %d", errno);
        return Receive::Failed;
      }
      const ByteView v(buf.data(), static_cast<std::size_t>(n));
      // A reply must come from the address and port the query went to, and its first two bytes,
      // read big-endian, must equal the query identifier. A datagram shorter than two bytes is
      // dropped.
      const bool fromServer = fromLen >= sizeof from && from.sin_family == AF_INET &&
                              from.sin_addr.s_addr == server.sin_addr.s_addr &&
                              from.sin_port == server.sin_port;
      if (!fromServer || !v.has(0, 2) || v.be16(0) != id) {
        if (ignoredLog.allow())
          VYX_LOG(Sites, "DNS: ignored a %zd-byte datagram from %s:%u (not the reply to query %04x)", n,
                  addrText(from.sin_addr).c_str(), ntohs(from.sin_port), id);
        continue;
      }
      *len = static_cast<std::size_t>(n);
      return Receive::Reply;
    }
  }
}

}  // namespace

DnsConfig DnsConfig::fromSettings() {
  return DnsConfig{settings::kDdnsProviderDomain, settings::kProviderDnsServer, settings::kPublicDnsServer,
                   53};
}

DnsConfig DnsConfig::oneServer(const std::string& server, std::uint16_t port) {
  DnsConfig c = fromSettings();
  // Both server fields get the same address, so the choice dns_server_for makes no longer matters.
  c.providerServer = c.publicServer = server;
  c.port = port;
  return c;
}

DnsConfig DnsConfig::system() {
  DnsConfig c = fromSettings();
  // Only the source changes; resolveHost then calls osResolveIPv4 and ignores the server fields.
  c.source = DnsSource::System;
  return c;
}

const std::string& dns_server_for(const char* host, const DnsConfig& cfg) {
  std::string lower = host ? host : "";
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The domain gets a leading dot and both sides are lower-cased. With provider domain "zone",
  // "cam.ZONE" goes to the provider server, but "zone" itself, which lacks the dot, goes to the
  // public one.
  std::string domain = "." + cfg.providerDomain;
  for (char& c : domain) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool provider = !cfg.providerDomain.empty() && lower.find(domain) != std::string::npos;
  // The result refers into cfg and is valid only while cfg lives; a null host or an empty provider
  // domain gives the public server.
  return provider ? cfg.providerServer : cfg.publicServer;
}

std::uint32_t dns_resolve_host(const char* host, const DnsConfig& cfg) {
  if (!host) return kDnsFailure;
  const std::string& serverText = dns_server_for(host, cfg);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(cfg.port);
  // The server setting must already be dotted IPv4; the resolver's own address is never looked up.
  if (inet_pton(AF_INET, serverText.c_str(), &server.sin_addr) != 1) {
    VYX_LOG(Sites, "DNS: server setting \"%s\" is not a dotted IPv4 address", serverText.c_str());
    return kDnsFailure;
  }
  // The same buffer holds the query and then the reply, which overwrites it after the query has
  // been sent.
  std::vector<std::uint8_t> buf(kReplyBufferSize);
  const std::uint16_t id = randomQueryId();
  const std::size_t queryLen = dns_build_query(buf.data(), buf.size(), host, id);
  if (queryLen == 0) {
    VYX_LOG(Sites, "DNS: \"%s\" is not a name that can be queried", host);
    return kDnsFailure;
  }
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    VYX_LOG(Sites, "DNS: socket failed, errno %d", errno);
    return kDnsFailure;
  }
  const UniqueFd owner(fd);

  std::FILE* const out = traceStream(cfg.trace);
  trace(out, "\nSending Packet...");
  if (::sendto(fd, buf.data(), queryLen, 0, reinterpret_cast<const sockaddr*>(&server), sizeof server) < 0)
    trace(out, "sendto: %d  error", errno);  // then the wait below times out
  else
    trace(out, "Sent");

  trace(out, "\nReceiving answer...");
  std::size_t len = 0;
  // On time-out, cancellation or a socket error there is no retry.
  if (receiveReply(fd, server, id, buf, &len) != Receive::Reply) return kDnsFailure;
  trace(out, "\nReceived.");

  const DnsReply reply = parse_dns_reply(ByteView(buf.data(), len));
  // Counts are traced when the header could be read; records only for a full parse or one that
  // found no address.
  if (reply.hasHeader) traceReply(out, reply);
  if (reply.error == DnsReplyError::None || reply.error == DnsReplyError::NoAddress) traceRecords(out, reply);
  if (reply.error != DnsReplyError::None)
    VYX_LOG(Sites, "DNS: no address for \"%s\" from %s:%u: %s at byte %zu", host, serverText.c_str(),
            cfg.port, dnsReplyErrorText(reply.error), reply.errorOffset);
  // Returned even when the reply carried an error; the log line above then names that error and
  // its byte offset.
  return reply.address;
}

std::uint32_t resolveHost(const char* host, const DnsConfig& cfg) {
  // The system source skips the configured servers entirely; every other source sends its own
  // query.
  if (cfg.source == DnsSource::System) {
    const std::uint32_t a = osResolveIPv4(host);
    if (a == kDnsFailure) VYX_LOG(Sites, "DNS: the system's resolver has no address for \"%s\"", host ? host : "");
    return a;
  }
  return dns_resolve_host(host, cfg);
}

}  // namespace vyx
