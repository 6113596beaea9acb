// The resolver against a scripted DNS server on 127.0.0.1: server choice,
// which datagram is taken as the reply, the 3-second limit and cancellation.
// Every server setting points at loopback (or at an invalid address that
// fails before anything is sent).
#include "sites/dns_resolver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "common/cancel.h"
#include "fake_dns_server.h"

namespace vyx {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::cat;
using test::Datagram;
using test::FakeDnsServer;
using test::header;
using test::ipv4;
using test::name;
using test::netAddr;
using test::ptr;
using test::question;
using test::rr;
using Clock = std::chrono::steady_clock;

DnsConfig loopback(const FakeDnsServer& server) {
  // Both the provider and public settings are loopback on the fake's port, so every host reaches
  // the fake whichever server is chosen.
  return DnsConfig{"vyxdns.net", "127.0.0.1", "127.0.0.1", server.port()};
}

// Answers every query for `host` with this reply (the query's identifier copied in).
FakeDnsServer::Responder answer(Bytes reply) {
  // The reply is captured by value, so the responder stays valid after the caller's Bytes is gone.
  return [reply](const Bytes& q) { return std::vector<Datagram>{{FakeDnsServer::withQueryId(reply, q)}}; };
}

// The host's ending is compared with "." plus the provider domain, ignoring case. So the bare
// domain, and names that merely end in the same letters ("othervyxdns.net"), go to the public
// server, and so does everything when the domain is empty.
TEST(DnsServerChoice, ProviderDomainInAnyCaseGoesToTheProviderServer) {
  const DnsConfig cfg{"VyxDns.net", "provider", "public", 53};
  struct Case {
    const char* host;
    const char* server;
  } cases[] = {
      {"cam1.vyxdns.net", "provider"},    {"CAM1.VYXDNS.NET", "provider"},
      {"a.b.VyxDns.Net", "provider"},     {"vyxdns.net", "public"},  // checked with the leading dot
      {"cam1.othervyxdns.net", "public"}, {"example.com", "public"},
  };
  for (const Case& c : cases) EXPECT_EQ(dns_server_for(c.host, cfg), c.server) << c.host;
  const DnsConfig noDomain{"", "provider", "public", 53};
  EXPECT_EQ(dns_server_for("cam1.vyxdns.net", noDomain), "public");
}

TEST(DnsResolver, AskedServerFollowsTheHost) {
  const std::string host = "Cam1.VYXDNS.net";
  FakeDnsServer server(answer(test::simpleReply(0, host, "192.0.2.21")));
  // The server not chosen is no address at all: choosing it would fail at once.
  const DnsConfig provider{"vyxdns.net", "127.0.0.1", "not-an-address", server.port()};
  EXPECT_EQ(dns_resolve_host(host.c_str(), provider), netAddr("192.0.2.21"));
  EXPECT_EQ(dns_resolve_host("cam1.example.com", provider), kDnsFailure);

  // The settings are reversed: the provider host now fails at once, and an outside host reaches
  // the fake.
  const DnsConfig publicOnly{"vyxdns.net", "not-an-address", "127.0.0.1", server.port()};
  EXPECT_EQ(dns_resolve_host(host.c_str(), publicOnly), kDnsFailure);
  // The fake's reply names the provider host, so only that the lookup does not fail is checked.
  EXPECT_NE(dns_resolve_host("cam1.example.com", publicOnly), kDnsFailure);
  // Two queries were sent: the lookups routed to "not-an-address" sent nothing.
  EXPECT_EQ(server.queries().size(), 2u);
}

TEST(DnsResolver, QueryCarriesTheNameAsGivenAndARandomIdentifier) {
  const std::string host = "Cam.Example.COM";
  FakeDnsServer server(answer(test::simpleReply(0, host, "192.0.2.1")));
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(dns_resolve_host(host.c_str(), loopback(server)), netAddr("192.0.2.1"));
  const std::vector<Bytes> queries = server.queries();
  ASSERT_EQ(queries.size(), 4u);
  std::set<std::uint16_t> ids;
  for (const Bytes& q : queries) {
    // A query is 12 header bytes plus the question: one length byte per label, the name's
    // characters, a closing zero, and 4 bytes of type and class, that is size + 18.
    // "Cam.Example.COM" (15 characters) gives 33 bytes.
    ASSERT_EQ(q.size(), host.size() + 18);
    // The flags set only recursion desired, and the counts are one question with no answer,
    // authority or additional records.
    EXPECT_EQ(Bytes(q.begin() + 2, q.begin() + 12), (Bytes{0x01, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Bytes(q.begin() + 12, q.end()), question(host));
    // The identifier is the first two bytes, most significant first.
    ids.insert(static_cast<std::uint16_t>(q[0] << 8 | q[1]));
  }
  // Across four queries at least two identifiers must differ.
  EXPECT_GT(ids.size(), 1u) << "the identifier is not a constant";
}

// The question is 21 bytes, so the first record starts at offset 33 and its data at 45. The CNAME
// case's A record names offset 45, the alias; the pointer-loop record names itself; and with two A
// records the last address is taken.
TEST(DnsResolver, RepliesOverTheWire) {
  const std::string host = "cam.example.com";
  const Bytes q = question(host);
  struct Case {
    const char* what;
    Bytes reply;
    std::uint32_t expected;
  } cases[] = {
      {"CNAME then A",
       cat({header(0, 2), q, rr(ptr(12), 5, name("edge.example.net")), rr(ptr(45), 1, ipv4("10.1.2.3"))}),
       netAddr("10.1.2.3")},
      {"two A records",
       cat({header(0, 2), q, rr(ptr(12), 1, ipv4("10.0.0.1")), rr(ptr(12), 1, ipv4("10.0.0.2"))}),
       netAddr("10.0.0.2")},
      {"zero answers", cat({header(0, 0, 0, 1), q, rr(ptr(12), 1, ipv4("10.0.0.3"))}), kDnsFailure},
      {"pointer loop", cat({header(0, 1), q, rr(ptr(33), 1, ipv4("10.0.0.4"))}), kDnsFailure},
      {"record past the end", cat({header(0, 1), q, rr(ptr(12), 1, ipv4("10.0.0.5"), 8)}), kDnsFailure},
      {"2-byte reply", Bytes{0, 0}, kDnsFailure},
  };
  for (const Case& c : cases) {
    FakeDnsServer server(answer(c.reply));
    const auto t0 = Clock::now();
    EXPECT_EQ(dns_resolve_host(host.c_str(), loopback(server)), c.expected) << c.what;
    // Each reply, even a rejected one, ends the wait well under a second instead of running to the
    // three-second limit.
    EXPECT_LT(Clock::now() - t0, 1s) << c.what << ": a reply ends the wait";
  }
}

TEST(DnsResolver, TraceShowsTheAliasBeforeTheAddress) {
  const std::string host = "cam.example.com";
  FakeDnsServer server(answer(cat({header(0, 2), question(host), rr(ptr(12), 5, name("edge.example.net")),
                                   rr(ptr(45), 1, ipv4("10.1.2.3"))})));
  // The trace goes to stdout unless a different sink is set.
  testing::internal::CaptureStdout();
  const std::uint32_t a = dns_resolve_host(host.c_str(), loopback(server));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(a, netAddr("10.1.2.3"));
  EXPECT_NE(out.find("\nSending Packet...Sent\nReceiving answer...\nReceived."), std::string::npos) << out;
  EXPECT_NE(out.find("\n 1 Questions.\n 2 Answers.\n 0 Authoritative Servers.\n 0 Additional records.\n\n"),
            std::string::npos)
      << out;
  const std::size_t alias = out.find("Name  :  cam.example.com has alias name : edge.example.net\n");
  const std::size_t addr = out.find("Name  :  edge.example.net has IPv4 address :  10.1.2.3\n");
  ASSERT_NE(alias, std::string::npos) << out;
  ASSERT_NE(addr, std::string::npos) << out;
  // The alias line must be printed before the address line.
  EXPECT_LT(alias, addr);
}

// resolveHost asks the resolver the settings name and no other: a name only
// the hosts file knows fails on the servers, and the system's resolver
// answers it without a query to them. Without a trace sink nothing is printed.
TEST(DnsResolver, ResolveHostAsksTheChosenResolverOnly) {
  FakeDnsServer server(FakeDnsServer::knowing("dvr.fake-only.test", "192.0.2.7"));
  DnsConfig servers = loopback(server);
  // DnsTraceSink::None is checked by both captured streams staying empty.
  servers.trace = DnsTraceSink::None;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(resolveHost("dvr.fake-only.test", servers), netAddr("192.0.2.7"));
  // The fake answers "localhost" with no records, so the lookup fails even though the system could
  // resolve it.
  EXPECT_EQ(resolveHost("localhost", servers), kDnsFailure);
  EXPECT_EQ(server.queries().size(), 2u);

  DnsConfig system = servers;
  system.source = DnsSource::System;
  // Switching only the source makes the same name resolve through the system, which gives
  // 127.0.0.1.
  EXPECT_EQ(resolveHost("localhost", system), netAddr("127.0.0.1"));
  EXPECT_EQ(server.queries().size(), 2u) << "the system's choice sends nothing to the servers";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The order of datagrams matters. A wrong identifier, the right identifier from another port, and
// a one-byte datagram are each skipped, and only the fourth is taken.
TEST(DnsResolver, OnlyTheQueriedServersReplyWithTheQueryIdCounts) {
  const std::string host = "cam.example.com";
  FakeDnsServer server([&](const Bytes& q) {
    Bytes wrongId = FakeDnsServer::withQueryId(test::simpleReply(0, host, "10.0.0.1"), q);
    // Flipping the low bit of the identifier's second byte keeps the reply well formed but wrong.
    wrongId[1] ^= 0x01;
    return std::vector<Datagram>{
        {wrongId},
        {FakeDnsServer::withQueryId(test::simpleReply(0, host, "10.0.0.2"), q), /*fromOtherPort=*/true},
        {Bytes{q[0]}},  // too short to carry an identifier
        {FakeDnsServer::withQueryId(test::simpleReply(0, host, "10.0.0.3"), q)},
    };
  });
  EXPECT_EQ(dns_resolve_host(host.c_str(), loopback(server)), netAddr("10.0.0.3"));
}

TEST(DnsResolver, NoReplyWithinThreeSecondsFails) {
  // The responder returns no datagrams, so the query goes unanswered.
  FakeDnsServer server([](const Bytes&) { return std::vector<Datagram>{}; });
  const auto t0 = Clock::now();
  EXPECT_EQ(dns_resolve_host("cam.example.com", loopback(server)), kDnsFailure);
  const auto took = Clock::now() - t0;
  EXPECT_GE(took, 2900ms);
  EXPECT_LT(took, 4500ms);
  // A single query is sent and not resent during the three seconds.
  EXPECT_EQ(server.queries().size(), 1u) << "one query, no resend";
}

TEST(DnsResolver, CancellationEndsTheWaitPromptly) {
  FakeDnsServer server([](const Bytes&) { return std::vector<Datagram>{}; });
  CancelToken token;
  std::atomic<std::uint32_t> result{0};
  std::atomic<Clock::rep> returnedAt{0};
  std::thread driver([&] {
    pthread_setname_np(pthread_self(), "dns-driver");
    setCurrentCancelToken(&token);
    result = dns_resolve_host("cam.example.com", loopback(server));
    returnedAt = Clock::now().time_since_epoch().count();
    setCurrentCancelToken(nullptr);
  });
  std::this_thread::sleep_for(300ms);
  const auto cancelledAt = Clock::now();
  token.cancel();
  driver.join();
  EXPECT_EQ(result.load(), kDnsFailure);
  const auto left = Clock::time_point(Clock::duration(returnedAt.load())) - cancelledAt;
  // The failure must come within 500 ms of the cancel, not at the three-second limit.
  EXPECT_LT(left, 500ms) << "the wait is sliced at 50 ms";
}

// An empty name, an empty label, a 64-character label (DNS labels hold at most 63) and a null
// pointer all fail before a query is built.
TEST(DnsResolver, NamesThatCannotBeQueriedFailWithoutSending) {
  FakeDnsServer server(answer(test::simpleReply(0, "x", "10.0.0.1")));
  EXPECT_EQ(dns_resolve_host("", loopback(server)), kDnsFailure);
  EXPECT_EQ(dns_resolve_host("a..b", loopback(server)), kDnsFailure);
  EXPECT_EQ(dns_resolve_host(std::string(64, 'x').c_str(), loopback(server)), kDnsFailure);
  EXPECT_EQ(dns_resolve_host(nullptr, loopback(server)), kDnsFailure);
  // The sleep gives any datagram sent by mistake time to arrive before the queue is checked.
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(server.queries().empty());
}

}  // namespace
}  // namespace vyx
