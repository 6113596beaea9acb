// The DDNS lookup against an HTTP service and a DNS server of the test's own
// on 127.0.0.1. DNS settings point at loopback or at addresses that fail
// before anything is sent.
#include "sites/ddns_lookup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "common/cancel.h"
#include "fake_dns_server.h"
#include "fake_http_server.h"
#include "log_capture.h"

namespace vyx {
namespace {

using namespace std::chrono_literals;
using test::FakeHttpServer;
using test::LogCapture;
using Clock = std::chrono::steady_clock;

// The service is given as a dotted address: the DNS settings are unusable
// so any DNS attempt would fail the case.
DdnsConfig direct(const FakeHttpServer& http) {
  // Besides the HTTP port, the first field is the DDNS domain that isDdnsAddress checks names
  // against.
  return DdnsConfig{"vyxddns.net", http.port(), DnsConfig{"vyxdns.net", "no-server", "no-server", 1}};
}

// The link goes into both the Location header and an HTML anchor. The headers argument can drop
// the Server: line, and body lands after the anchor, where the DVR_Error marker goes.
std::string redirect(const std::string& link, const std::string& headers = "Server: ddns\r\n",
                     const std::string& body = "") {
  return "HTTP/1.1 302 Found\r\n" + headers + "Location: http://" + link + "\r\n\r\n<a HREF=\"http://" +
         link + "\">here</a>" + body;
}

const char kRequest[] = "GET / HTTP/1.1\r\nAccept: */*\r\nUser-Agent: Mozilla/4.0\r\nHost: 127.0.0.1\r\n\r\n";

// Result 0 replaces the DVR address with the host part of the link, cut before ':' or '/'. -1
// marks a rejected reply and -2 a DVR_Error= marker; in both cases the address is left as it was.
TEST(DdnsLookup, RepliesOverTheWire) {
  struct Case {
    const char* what;
    std::string reply;
    int result;
    const char* address;  // the DVR address afterwards
  } cases[] = {
      {"port after the address", redirect("192.0.2.10:8000/"), 0, "192.0.2.10"},
      {"path after the address", redirect("192.0.2.10/index.html"), 0, "192.0.2.10"},
      {"no Server: header", redirect("192.0.2.10:8000/", ""), -1, "127.0.0.1"},
      {"DVR_Error=", redirect("192.0.2.10:8000/", "Server: ddns\r\n", "DVR_Error=2"), -2, "127.0.0.1"},
      {"space in the address", redirect("192.0.2.10 x:8000/"), -1, "127.0.0.1"},
      {"CR LF in the address", redirect("192.0.2.10\r\nCSeq: 9:8000/"), -1, "127.0.0.1"},
  };
  for (const Case& c : cases) {
    FakeHttpServer http(c.reply);
    // A char array of kDvrAddrSize is updated in place here, while other tests pass a std::string.
    char dvrAddr[kDvrAddrSize] = "127.0.0.1";
    EXPECT_EQ(req_tarka_ddns(0, "127.0.0.1", direct(http), dvrAddr), c.result) << c.what;
    EXPECT_STREQ(dvrAddr, c.address) << c.what;
    // Each case opens exactly one connection: a rejected reply is not retried.
    ASSERT_EQ(http.requests().size(), 1u) << c.what;
    EXPECT_EQ(http.requests()[0], kRequest) << c.what;
  }
}

TEST(DdnsLookup, ServiceNameIsResolvedAndTheTypedAddressIsTheHostLine) {
  FakeHttpServer http(redirect("192.0.2.44:8000/"));
  const std::string host = "dvr7.vyxddns.net";
  test::FakeDnsServer dns([&](const test::Bytes& q) {
    return std::vector<test::Datagram>{
        {test::FakeDnsServer::withQueryId(test::simpleReply(0, host, "127.0.0.1"), q)}};
  });
  // The host does not end in ".vyxdns.net", so it goes to the public server setting, which is the
  // fake on loopback; the unusable provider entry is never chosen.
  const DdnsConfig cfg{"vyxddns.net", http.port(),
                       DnsConfig{"vyxdns.net", "no-server", "127.0.0.1", dns.port()}};
  std::string dvrAddr = "DVR7.VyxDDNS.net";
  EXPECT_EQ(req_tarka_ddns(0, host, cfg, dvrAddr), 0);
  EXPECT_EQ(dvrAddr, "192.0.2.44");
  ASSERT_EQ(dns.queries().size(), 1u);
  ASSERT_EQ(http.requests().size(), 1u);
  // The Host line keeps the typed address with its letter case, not the resolved name.
  EXPECT_NE(http.requests()[0].find("\r\nHost: DVR7.VyxDDNS.net\r\n\r\n"), std::string::npos);
}

// The service's name goes to the resolver chosen: the system's resolves
// "localhost" (its hosts file) and the DNS server is never asked.
TEST(DdnsLookup, ServiceNameGoesToTheChosenResolver) {
  FakeHttpServer http(redirect("192.0.2.45:8000/"));
  test::FakeDnsServer dns(test::FakeDnsServer::knowing("dvr.vyxddns.net", "127.0.0.1"));
  DdnsConfig cfg{"vyxddns.net", http.port(), DnsConfig{"vyxdns.net", "127.0.0.1", "127.0.0.1", dns.port()}};
  // With DnsSource::System, "localhost" is resolved by the system, so the fake DNS server receives
  // no query.
  cfg.dns.source = DnsSource::System;
  std::string dvrAddr = "dvr.vyxddns.net";
  EXPECT_EQ(req_tarka_ddns(0, std::string("localhost"), cfg, dvrAddr), 0);
  EXPECT_EQ(dvrAddr, "192.0.2.45");
  EXPECT_EQ(http.requests().size(), 1u);
  EXPECT_TRUE(dns.queries().empty());
}

TEST(DdnsLookup, UnresolvableServiceFails) {
  LogCapture log;
  // The reply is a header with no answers followed only by the question, so the name does not
  // resolve.
  test::FakeDnsServer dns([](const test::Bytes& q) {  // zero answers
    const test::Bytes r = test::cat({test::header(0, 0), test::question("dvr.vyxddns.net")});
    return std::vector<test::Datagram>{{test::FakeDnsServer::withQueryId(r, q)}};
  });
  FakeHttpServer http(redirect("192.0.2.10:8000/"));
  const DdnsConfig cfg{"vyxddns.net", http.port(),
                       DnsConfig{"vyxdns.net", "no-server", "127.0.0.1", dns.port()}};
  std::string dvrAddr = "dvr.vyxddns.net";
  // The lookup stops after the one DNS query: it returns -1, the address is unchanged, and the
  // service is never contacted.
  EXPECT_EQ(req_tarka_ddns(0, std::string("dvr.vyxddns.net"), cfg, dvrAddr), -1);
  EXPECT_EQ(dvrAddr, "dvr.vyxddns.net");
  EXPECT_EQ(dns.queries().size(), 1u);
  // The log line is matched whole, including its trailing number.
  EXPECT_TRUE(log.contains("Network access not available... 2"));
  EXPECT_EQ(http.connections(), 0);
}

TEST(DdnsLookup, NoReplyWithinThreeSecondsFails) {
  LogCapture log;
  // The server reads the request and then stays silent until it is destroyed.
  FakeHttpServer http("");  // reads the request, never answers
  std::string dvrAddr = "127.0.0.1";
  const auto t0 = Clock::now();
  EXPECT_EQ(req_tarka_ddns(0, std::string("127.0.0.1"), direct(http), dvrAddr), -1);
  const auto took = Clock::now() - t0;
  // The bounds of 2.9 s and 4.5 s bracket the three-second reply limit, with slack for scheduling.
  EXPECT_GE(took, 2900ms);
  EXPECT_LT(took, 4500ms);
  EXPECT_TRUE(log.contains("iVYX RTSP, SELECT TIMEOUT~~~~~~~~~ 0"));
  EXPECT_TRUE(log.contains("iVYX RTSP, Timeout"));
  EXPECT_EQ(dvrAddr, "127.0.0.1");
}

TEST(DdnsLookup, CancellationEndsTheReplyWait) {
  FakeHttpServer http("");
  CancelToken token;
  std::atomic<int> result{1};
  std::atomic<Clock::rep> returnedAt{0};
  std::thread driver([&] {
    pthread_setname_np(pthread_self(), "ddns-driver");
    // The cancel token is set for this thread only, around the call it should interrupt, and
    // cleared before the thread ends.
    setCurrentCancelToken(&token);
    std::string dvrAddr = "127.0.0.1";
    result = req_tarka_ddns(0, std::string("127.0.0.1"), direct(http), dvrAddr);
    // The return time is stored as a tick count in an atomic so the main thread can read it after
    // join.
    returnedAt = Clock::now().time_since_epoch().count();
    setCurrentCancelToken(nullptr);
  });
  // 300 ms lets the lookup connect and start waiting for the silent reply before cancellation.
  std::this_thread::sleep_for(300ms);
  const auto cancelledAt = Clock::now();
  token.cancel();
  driver.join();
  EXPECT_EQ(result.load(), -1);
  // Returning within 500 ms of the cancel, well short of the three-second limit, shows the wait
  // reacted to the token.
  EXPECT_LT(Clock::time_point(Clock::duration(returnedAt.load())) - cancelledAt, 500ms);
}

// Every case is refused with -1 and the address left as typed. They are an empty host, CR LF or a
// space in the typed address (which would go into the Host line), and a 200-character address
// that, with the fixed request lines, exceeds 260 bytes.
TEST(DdnsLookup, RefusedBeforeAnyConnection) {
  FakeHttpServer http(redirect("192.0.2.10:8000/"));
  struct Case {
    const char* what;
    std::string host;
    std::string typed;
  } cases[] = {
      {"empty host", "", "127.0.0.1"},
      {"CR LF in the typed address", "127.0.0.1", "dvr.vyxddns.net\r\nX-Injected: 1"},
      {"space in the typed address", "127.0.0.1", "dvr vyxddns.net"},
      {"request longer than its 260-byte buffer", "127.0.0.1", std::string(200, 'a')},
  };
  for (const Case& c : cases) {
    std::string dvrAddr = c.typed;
    EXPECT_EQ(req_tarka_ddns(0, c.host, direct(http), dvrAddr), -1) << c.what;
    EXPECT_EQ(dvrAddr, c.typed) << c.what;
  }
  // The char-array form with an empty host is refused the same way.
  char empty[kDvrAddrSize] = "127.0.0.1";
  EXPECT_EQ(req_tarka_ddns(0, "", direct(http), empty), -1);
  // The short sleep gives the server thread time to accept any stray connection before the count
  // is read.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(http.connections(), 0);
}

TEST(DdnsLookup, FailedSessionSendsNothing) {
  FakeHttpServer http(redirect("192.0.2.10:8000/"));
  std::atomic<int> lastErrno{-3};
  std::string dvrAddr = "127.0.0.1";
  // With a lastErrno pointer passed, the call is expected to return -1.
  EXPECT_EQ(req_tarka_ddns(0, std::string("127.0.0.1"), direct(http), dvrAddr, &lastErrno), -1);
  std::this_thread::sleep_for(100ms);
  // Any connection the server did accept must carry an empty request.
  for (const std::string& r : http.requests()) EXPECT_EQ(r, "");
  // The pointer keeps the -3 it was seeded with.
  EXPECT_EQ(lastErrno.load(), -3);
}

TEST(DdnsLookup, ClosedServicePortFails) {
  std::uint16_t port;
  {
    // The server lives only inside this block, so its port is known but nothing listens on it
    // afterwards.
    FakeHttpServer gone("");
    port = gone.port();
  }
  const DdnsConfig cfg{"vyxddns.net", port, DnsConfig{"vyxdns.net", "no-server", "no-server", 1}};
  std::string dvrAddr = "127.0.0.1";
  const auto t0 = Clock::now();
  EXPECT_EQ(req_tarka_ddns(0, std::string("127.0.0.1"), cfg, dvrAddr), -1);
  // A refused connect fails at once, well under a second, without waiting out the reply limit.
  EXPECT_LT(Clock::now() - t0, 1s);
}

TEST(DdnsConfig, DdnsAddressCheck) {
  // The domain is compared by suffix: a name under "vyxddns.net" matches, while another domain or
  // a dotted address does not.
  const DdnsConfig cfg{"vyxddns.net", 80, {}};
  EXPECT_TRUE(cfg.isDdnsAddress("dvr.vyxddns.net"));
  EXPECT_FALSE(cfg.isDdnsAddress("dvr.vyxdns.net"));
  EXPECT_FALSE(cfg.isDdnsAddress("192.0.2.1"));
  const DdnsConfig noDomain{"", 80, {}};
  // An empty domain matches nothing.
  EXPECT_FALSE(noDomain.isDdnsAddress("anything"));
}

}  // namespace
}  // namespace vyx
