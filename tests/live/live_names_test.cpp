// Name resolution of a live session: a host name goes to the session's own
// DNS resolver, a name under the vendor DDNS domain to the DDNS service. Both
// services are played on 127.0.0.1 by the test.
#include <gtest/gtest.h>

#include <thread>

#include "fake_dns_server.h"
#include "fake_http_server.h"
#include "live_support.h"

namespace vyx {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using dvrsim::DvrSim;
using test::RecordingPanel;

// A DNS server on loopback that answers every query for `host` with 127.0.0.1.
test::FakeDnsServer::Responder answer(const std::string& host) {
  return [host](const test::Bytes& q) {
    return std::vector<test::Datagram>{
        {test::FakeDnsServer::withQueryId(test::simpleReply(0, host, "127.0.0.1"), q)}};
  };
}

std::string redirect(const std::string& link, const std::string& extra = "") {
  return "HTTP/1.1 302 Found\r\nServer: ddns\r\nLocation: http://" + link + "\r\n\r\n" + extra +
         "<a HREF=\"http://" + link + "\">here</a>";
}

TEST(LiveSession, HostNameGoesToTheSessionsResolverOnce) {
  DvrSim sim(test::simOptions(4));
  const int port = sim.start();
  ASSERT_GT(port, 0);
  const std::string host = "dvr.vyxdns.test";
  test::FakeDnsServer dns(answer(host));
  LiveSessionOptions options = test::sessionOptions();
  options.dns = DnsConfig{"vyxdns.test", "127.0.0.1", "127.0.0.1", dns.port()};
  RecordingPanel panel;
  LiveSession session(panel, options);
  session.start(test::connectTo(port, host));
  ASSERT_TRUE(panel.waitForConnected(10s));
  EXPECT_TRUE(test::waitUntil([&] { return sim.connectionsAccepted() == 4; }, 20s));
  EXPECT_EQ(dns.queries().size(), 1u) << "one lookup serves every channel of a session";
  EXPECT_EQ(session.dvrAddress(), host);
  session.stopAndWait();
}

struct DdnsCase {
  const char* name;
  std::string reply;
  const char* text;
};
// Test names and messages show the case by its name.
void PrintTo(const DdnsCase& c, std::ostream* os) {
  *os << c.name;
}

class Ddns : public ::testing::TestWithParam<DdnsCase> {};

// The service does not know the name, or answers with something else than
// the redirect: the attempt ends about 3 seconds later with its text.
TEST_P(Ddns, FailedLookupEndsTheAttempt) {
  const DdnsCase& c = GetParam();
  const std::string host = "mydvr.vyxddns.test";
  test::FakeDnsServer dns(answer(host));
  test::FakeHttpServer http(c.reply);
  LiveSessionOptions options = test::sessionOptions();
  options.ddns =
      DdnsConfig{"vyxddns.test", http.port(), DnsConfig{"vyxdns.test", "no-server", "127.0.0.1", dns.port()}};
  RecordingPanel panel;
  LiveSession session(panel, options);
  const auto before = Clock::now();
  session.start(test::connectTo(test::closedPort(), "MyDvr.VyxDDNS.test"));
  ASSERT_TRUE(panel.waitForIdle(8s));
  EXPECT_GT(Clock::now() - before, 2800ms);
  EXPECT_EQ(session.endText(), c.text);
  EXPECT_TRUE(session.end().ddnsFailed);
  ASSERT_EQ(http.requests().size(), 1u);
  EXPECT_NE(http.requests()[0].find("\r\nHost: MyDvr.VyxDDNS.test\r\n"), std::string::npos);
  EXPECT_FALSE(panel.connected());
}

INSTANTIATE_TEST_SUITE_P(
    LiveSession, Ddns,
    ::testing::Values(DdnsCase{"UnknownName", redirect("127.0.0.1/", "DVR_Error=1"), "Wrong DDNS"},
                      DdnsCase{"NotARedirect", "HTTP/1.1 200 OK\r\n\r\nhello", "DDNS Request Failed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LiveSession, DisconnectEndsTheDdnsFailurePause) {
  const std::string host = "mydvr.vyxddns.test";
  test::FakeDnsServer dns(answer(host));
  test::FakeHttpServer http(redirect("127.0.0.1/", "DVR_Error=1"));
  LiveSessionOptions options = test::sessionOptions();
  options.ddns =
      DdnsConfig{"vyxddns.test", http.port(), DnsConfig{"vyxdns.test", "no-server", "127.0.0.1", dns.port()}};
  RecordingPanel panel;
  LiveSession session(panel, options);
  session.start(test::connectTo(test::closedPort(), host));
  ASSERT_TRUE(test::waitUntil([&] { return http.requests().size() == 1; }, 3s));
  std::this_thread::sleep_for(200ms);
  const auto before = Clock::now();
  session.stop();
  EXPECT_LT(Clock::now() - before, 250ms);
  ASSERT_TRUE(panel.waitForIdle(1s));
  EXPECT_LT(Clock::now() - before, 500ms);
  EXPECT_EQ(session.endText(), "Wrong DDNS");
}

// The DVR's present address comes from the service; the port stays the one
// the user gave.
TEST(LiveSession, DdnsNameLeadsToTheDvr) {
  DvrSim sim(test::simOptions(2));
  const int port = sim.start();
  ASSERT_GT(port, 0);
  const std::string host = "mydvr.vyxddns.test";
  test::FakeDnsServer dns(answer(host));
  test::FakeHttpServer http(redirect("127.0.0.1:8000/"));
  LiveSessionOptions options = test::sessionOptions();
  options.ddns =
      DdnsConfig{"vyxddns.test", http.port(), DnsConfig{"vyxdns.test", "no-server", "127.0.0.1", dns.port()}};
  RecordingPanel panel;
  LiveSession session(panel, options);
  session.start(test::connectTo(port, host));
  ASSERT_TRUE(panel.waitForConnected(10s));
  EXPECT_EQ(session.dvrAddress(), "127.0.0.1");
  EXPECT_TRUE(test::waitUntil([&] { return sim.connectionsAccepted() == 2; }, 20s));
  session.stopAndWait();
  EXPECT_EQ(session.endText(), "Disconnected");
}

// A start's own name resolution (the window's DNS Server choice) replaces the
// session's for both names: the DDNS service's and the DVR's it answers with.
// The session's own servers are unusable here, so only the choice can reach.
TEST(LiveSession, StartsDnsChoiceResolvesTheServiceAndTheDvr) {
  DvrSim sim(test::simOptions(2));
  const int port = sim.start();
  ASSERT_GT(port, 0);
  test::FakeDnsServer dns([](const test::Bytes& q) {  // every name is 127.0.0.1
    const test::Bytes r = test::cat({test::header(0, 1), test::Bytes(q.begin() + 12, q.end()),
                                     test::rr(test::ptr(12), 1, test::ipv4("127.0.0.1"))});
    return std::vector<test::Datagram>{{test::FakeDnsServer::withQueryId(r, q)}};
  });
  test::FakeHttpServer http(redirect("dvr.inside.test:8000/"));
  LiveSessionOptions options = test::sessionOptions();
  options.ddns = DdnsConfig{"vyxddns.test", http.port(), options.dns};
  RecordingPanel panel;
  LiveSession session(panel, options);
  ConnectParams params = test::connectTo(port, "mydvr.vyxddns.test");
  params.dns = DnsConfig::oneServer("127.0.0.1", dns.port());
  session.start(params);
  ASSERT_TRUE(panel.waitForConnected(10s));
  EXPECT_EQ(session.dvrAddress(), "dvr.inside.test");
  const std::vector<test::Bytes> queries = dns.queries();  // a copy: both iterators from one vector
  ASSERT_EQ(queries.size(), 2u);
  EXPECT_EQ(test::Bytes(queries[0].begin() + 12, queries[0].end()), test::question("mydvr.vyxddns.test"));
  EXPECT_EQ(test::Bytes(queries[1].begin() + 12, queries[1].end()), test::question("dvr.inside.test"));
  session.stopAndWait();
}

}  // namespace
}  // namespace vyx
