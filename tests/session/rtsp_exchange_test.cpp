// The RTSP exchange against scripted DVR peers on 127.0.0.1: replies split over
// several reads, bodies, interleaved media first, peers that close or never
// answer, cancelled readers, and connecting (refused, never accepted,
// resolving once per session).
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "session/dvr_session.h"
#include "session/rtsp_text.h"
#include "common/session_thread.h"
#include "session_test_support.h"

namespace vyx {
namespace {

using namespace std::chrono_literals;
using test::Listener;
using test::ScriptedPeer;
using test::Step;
using Clock = std::chrono::steady_clock;

// GET_PARAMETER is listed in Public, and User-Agent comes after it.
const std::string kOptionsReply =
    "RTSP/1.0 200 OK\r\nCSeq: 1\r\nPublic: OPTIONS, DESCRIBE, SETUP, PLAY, GET_PARAMETER\r\n"
    "User-Agent: VYXC-008\r\n\r\n";
// Two media lines are given, but only the video one has a=control.
const std::string kSdp = "v=0\r\nm=video 0 RTP/AVP 96\r\na=control:video\r\nm=audio 0 RTP/AVP 0\r\n";
const std::string kDescribeReply =
    "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Type: application/sdp\r\nContent-Length: " +
    std::to_string(kSdp.size()) + "\r\n\r\n" + kSdp;

double secondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// A session connected on channel 0 to a peer that plays a script.
class ExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session.resetForSession(kStreamLive);
    // Connection settings are stored so requests built later, such as the SETUP URLs, use this
    // host and port.
    session.state().setConnectionSettings("127.0.0.1", listener.port, "admin", "1234");
    const int sock = session.connectToDvr("127.0.0.1", listener.port);
    ASSERT_GE(sock, 0);
    // The connected socket is recorded as channel 0's, and the listener's accepted end becomes the
    // peer's side.
    session.state().setSocket(0, sock);
    peerFd = listener.accept();
    ASSERT_GE(peerFd, 0);
  }
  void TearDown() override { session.closeAllSockets(); }
  void play(std::vector<Step> steps, bool closeAtEnd = false) {
    peer = std::make_unique<ScriptedPeer>(peerFd, std::move(steps), closeAtEnd);
  }
  // The pending command decides how recvRTSP reads the reply, for example whether a DESCRIBE body
  // is expected.
  int recvAs(std::int32_t command) {
    session.state().setLastCommand(0, command);
    return session.recvRTSP(0);
  }

  Listener listener;
  DvrSession session;
  int peerFd = -1;
  std::unique_ptr<ScriptedPeer> peer;
};

TEST_F(ExchangeTest, SplitHeadsAndBodiesAreCollected) {
  // The head is split inside its first word and again mid-line, so recvRTSP must keep reading
  // until the head is complete.
  play({{0, "RT"}, {30, kOptionsReply.substr(2, 20)}, {30, kOptionsReply.substr(22)}});
  EXPECT_EQ(recvAs(kCmdOptions), 0);
  EXPECT_EQ(session.state().protVersion(), 8);
  EXPECT_TRUE(session.state().getParameterListed(0));
  peer.reset();
  peerFd = -1;
}

TEST_F(ExchangeTest, DescribeThenSetupWalksTheStreams) {
  const std::size_t bodyAt = kDescribeReply.find("v=0");
  // The split falls five bytes into the SDP, after "v=0\r\n", so the body arrives in two reads.
  play({{0, kDescribeReply.substr(0, bodyAt + 5)},
        {30, kDescribeReply.substr(bodyAt + 5)},
        {200, "RTSP/1.0 200 OK\r\nCSeq: 3\r\nSession: 12345678;timeout=60\r\n\r\n"},
        {100, "RTSP/1.0 200 OK\r\nCSeq: 4\r\nSession: 12345678\r\n\r\n"}});
  ASSERT_EQ(recvAs(kCmdDescribe), 0);
  session.state().withChannel(0, [](ChannelRecords& r) {
    // Two streams are recorded; the audio stream has no a=control line, yet it still gets the
    // control "audio".
    EXPECT_EQ(r.m_sdp.field_count, 2);
    EXPECT_EQ(rtsp::textOf(r.m_sdp.control[0]), "video");
    EXPECT_EQ(rtsp::textOf(r.m_sdp.control[1]), "audio");
  });
  ASSERT_EQ(session.SETUP(0), 0);
  ASSERT_EQ(session.recvRTSP(0), 0);
  // The Session header from the first SETUP reply is kept in full, including ";timeout=60".
  EXPECT_EQ(rtsp::textOf(session.state().session(0)), "12345678;timeout=60");
  ASSERT_EQ(session.SETUP(0), 0);
  ASSERT_EQ(session.recvRTSP(0), 0);
  const std::string sent = test::drain(peerFd, 100);
  const auto first = sent.find("SETUP rtsp://127.0.0.1:" + std::to_string(listener.port) + "/video RTSP/1.0");
  const auto second =
      sent.find("SETUP rtsp://127.0.0.1:" + std::to_string(listener.port) + "/audio RTSP/1.0");
  ASSERT_NE(first, std::string::npos) << sent;
  ASSERT_NE(second, std::string::npos) << sent;
  // The first SETUP asks for interleaved channels 0-1, and the next asks for 2-3.
  EXPECT_NE(sent.find("interleaved=0-1", first), std::string::npos);
  EXPECT_NE(sent.find("interleaved=2-3", second), std::string::npos);
  const auto cseq = [&](std::size_t from) { return std::stoul(sent.substr(sent.find("CSeq: ", from) + 6)); };
  // Consecutive requests use consecutive CSeq numbers.
  EXPECT_EQ(cseq(second), cseq(first) + 1);
}

TEST_F(ExchangeTest, RepliesByPendingRequest) {
  struct Case {
    const char* name;
    std::int32_t command;
    std::string reply;
    int result;
    std::int32_t lastErrno;
  } cases[] = {
      {"interleaved media first", kCmdOptions, std::string("$\x00\x00\x04", 4) + "abcd", 0, 0},
      {"DESCRIBE without a body", kCmdDescribe, "RTSP/1.0 200 OK\r\nCSeq: 2\r\n\r\n", -3, 0},
      {"PLAY reply", kCmdPlay, "RTSP/1.0 200 OK\r\nCSeq: 5\r\n\r\n", 0, 0},
      {"not RTSP", kCmdOptions, "HTTP/1.1 400 Bad Request\r\n\r\n", -3, -3},
      {"body too large for the reply buffer", kCmdOptions, "RTSP/1.0 200 OK\r\nContent-Length: 70000\r\n\r\n",
       -3, -3},
  };
  std::vector<Step> steps;
  for (const Case& c : cases) steps.push_back({0, c.reply});
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // Failure state is cleared so that lastErrno reflects only the current case.
    session.state().resetFailure();
    test::sendAll(peerFd, c.reply);
    EXPECT_EQ(recvAs(c.command), c.result);
    // Only transport failures set lastErrno to -3; a DESCRIBE reply with no body returns -3 but
    // leaves lastErrno at 0.
    EXPECT_EQ(session.state().lastErrno(), c.lastErrno);
    // Bytes left unread are drained so that the next case starts on a clean stream.
    test::drain(session.state().socket(0), 50);  // whatever the reader left behind
  }
}

TEST_F(ExchangeTest, LoginReplies) {
  std::string refused(24, '\0');
  refused.replace(0, 4, "VYXC");
  // The envelope length byte 24 matches the Content-Length of 24 in the head below.
  refused[4] = 24;
  refused[8] = REPLY_LOGIN;
  // Result -3 is stored as its low byte.
  refused[16] = static_cast<char>(-3);
  std::string accepted = refused;
  accepted[16] = 0;
  accepted[19] = 4;
  const std::string head = "RTSP/1.0 200 OK\r\nCSeq: 9\r\nContent-Length: 24\r\n\r\n";
  test::sendAll(peerFd, head + accepted);
  EXPECT_EQ(recvAs(kCmdGetParameter), 0);
  EXPECT_EQ(session.state().maxChannel(), 4);
  EXPECT_EQ(session.state().loginCount(), 1u);
  test::sendAll(peerFd, head + refused);
  // A refused login makes recvRTSP return -1, sets the login text, and does not count as a
  // transport failure.
  EXPECT_EQ(recvAs(kCmdGetParameter), -1);
  EXPECT_EQ(session.state().errorString(), "Invalid Password");
  EXPECT_EQ(session.state().lastErrno(), 0);
}

TEST_F(ExchangeTest, OptionsReplyAnnouncesTheProtocolVersion) {
  struct Case {
    const char* name;
    std::string reply;
    bool listed;
    std::int32_t version;
  } cases[] = {
      {"User-Agent after the methods", kOptionsReply, true, 8},
      {"User-Agent before the methods",
       "RTSP/1.0 200 OK\r\nUser-Agent: VYXC-008\r\nPublic: OPTIONS, GET_PARAMETER\r\n\r\n", true, 1},
      {"no GET_PARAMETER", "RTSP/1.0 200 OK\r\nPublic: OPTIONS, PLAY\r\nUser-Agent: VYXC-008\r\n\r\n", false,
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The version is set to -1 first so a case that never reads it shows -1.
    session.state().setProtVersion(-1);
    session.state().withChannel(0, [](ChannelRecords& r) { r.m_get_parameter = false; });
    test::sendAll(peerFd, c.reply);
    EXPECT_EQ(recvAs(kCmdOptions), 0);
    EXPECT_EQ(session.state().getParameterListed(0), c.listed);
    // The version is taken from the text after GET_PARAMETER in Public: with User-Agent before it
    // the default 1 results, and with no GET_PARAMETER the -1 stays.
    EXPECT_EQ(session.state().protVersion(), c.version);
  }
}

TEST_F(ExchangeTest, PeerClosingEndsTheWait) {
  struct Case {
    const char* name;
    std::string sent;
  } cases[] = {
      {"before any byte", ""},
      {"within the head", "RTSP/1.0 200 OK\r\nCSe"},
      {"within the body", "RTSP/1.0 200 OK\r\nContent-Length: 50\r\n\r\nv=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh connection per case.
    session.closeAllSockets();
    // The peer end from the previous case is closed before a new connection is accepted.
    if (peerFd >= 0) close(peerFd);
    session.state().resetFailure();
    session.state().setSocket(0, session.connectToDvr("127.0.0.1", listener.port));
    peerFd = listener.accept();
    ASSERT_GE(peerFd, 0);
    test::sendAll(peerFd, c.sent);
    // Closing the peer's write side gives the reader end-of-stream at the chosen point.
    shutdown(peerFd, SHUT_WR);
    EXPECT_EQ(recvAs(kCmdDescribe), -3);
    EXPECT_EQ(session.state().lastErrno(), -3);
  }
  close(peerFd);
  peerFd = -1;
}

TEST_F(ExchangeTest, SilentPeerWaitsUntilTheThreadIsCancelled) {
  SessionThread driver("session");
  std::atomic<int> result{1};
  // The read runs on its own thread so the test can cancel it while it waits.
  driver.start([&] { result = recvAs(kCmdOptions); });
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(driver.isFinished()) << "no reply: the reader keeps waiting";
  const auto cancelled = Clock::now();
  driver.stop();
  // Stopping the thread must end the wait within half a second, and the read then fails with -3.
  EXPECT_LT(secondsSince(cancelled), 0.5);
  EXPECT_EQ(result.load(), -3);
  EXPECT_EQ(session.state().lastErrno(), -3);
}

// --- connecting ---

TEST(ConnectTest, RefusedAndEmptyAddressesFailAtOnce) {
  DvrSession session;
  session.resetForSession(kStreamLive);
  // An empty or null host fails before any socket is tried.
  EXPECT_EQ(session.connectToDvr("", 5445), -1);
  EXPECT_EQ(session.connectToDvr(nullptr, 5445), -1);
  // Bound but not listening, so a connection attempt is refused right away rather than left
  // waiting.
  Listener closed(0, /*listening=*/false);  // bound, not listening: connections are refused
  const auto start = Clock::now();
  EXPECT_EQ(session.connectToDvr("127.0.0.1", closed.port), -1);
  EXPECT_LT(secondsSince(start), 1.0);
}

// A listener whose accept queue is full: further connections are never accepted.
struct FullListener {
  Listener listener{0};
  std::vector<int> fillers;
  // Non-blocking connects are opened until one fails to become writable within 200 ms, or until 64
  // have been tried.
  FullListener() {
    for (int i = 0; i < 64; ++i) {
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      sa.sin_port = htons(static_cast<std::uint16_t>(listener.port));
      sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
      fillers.push_back(fd);
      pollfd p{fd, POLLOUT, 0};
      // The hanging connect is kept in fillers so that the destructor closes it as well.
      if (poll(&p, 1, 200) == 0) return;  // this one hangs: the queue is full
    }
  }
  ~FullListener() {
    for (int fd : fillers) close(fd);
  }
};

TEST(ConnectTest, NeverAcceptedGivesUpAfterThreeSeconds) {
  FullListener full;
  DvrSession session;
  session.resetForSession(kStreamLive);
  const auto start = Clock::now();
  EXPECT_EQ(session.connectToDvr("127.0.0.1", full.listener.port), -1);
  const double took = secondsSince(start);
  // With connections never accepted, connectToDvr gives up after about three seconds and not much
  // later.
  EXPECT_GT(took, 2.8);
  EXPECT_LT(took, 4.5);
}

TEST(ConnectTest, CancellingTheDriverEndsTheConnectWait) {
  FullListener full;
  DvrSession session;
  session.resetForSession(kStreamLive);
  SessionThread driver("session");
  std::atomic<int> result{0};
  driver.start([&] { result = session.connectToDvr("127.0.0.1", full.listener.port); });
  std::this_thread::sleep_for(300ms);
  const auto cancelled = Clock::now();
  // Stopping the driver ends the connect wait early, and connectToDvr returns -1.
  driver.stop();
  EXPECT_LT(secondsSince(cancelled), 0.5);
  EXPECT_EQ(result.load(), -1);
}

TEST(ConnectTest, NamesAreResolvedOncePerSession) {
  // The listener is created with a backlog of 32, so all channel connections can wait in its queue
  // before they are accepted.
  Listener listener(32);
  DvrSession session;
  session.setDnsConfig(DnsConfig::oneServer("127.0.0.1"));
  int asked = 0;
  session.setDnsResolve([&](const char* host, const DnsConfig& cfg) -> std::uint32_t {
    ++asked;
    EXPECT_STREQ(host, "dvr.test");
    EXPECT_EQ(cfg.publicServer, "127.0.0.1");
    return htonl(INADDR_LOOPBACK);
  });
  // Each resetForSession starts a new session, so the name is looked up again exactly once per
  // round.
  for (int round = 1; round <= 2; ++round) {
    session.resetForSession(kStreamLive);
    for (int ch = 0; ch < kChannels; ++ch) {
      session.state().setSocket(ch, session.connectToDvr("dvr.test", listener.port));
      ASSERT_GE(session.state().socket(ch), 0) << ch;
    }
    EXPECT_EQ(asked, round) << "one lookup for sixteen connections";
    // The accepted peer ends are closed, one for each channel.
    for (int ch = 0; ch < kChannels; ++ch) close(listener.accept());
    session.closeAllSockets();
    // closeAllSockets also sets each channel's stored socket back to -1.
    for (int ch = 0; ch < kChannels; ++ch) EXPECT_EQ(session.state().socket(ch), -1) << ch;
  }
  // A dotted address needs no lookup.
  session.resetForSession(kStreamLive);
  const int sock = session.connectToDvr("127.0.0.1", listener.port);
  EXPECT_GE(sock, 0);
  close(sock);
  EXPECT_EQ(asked, 2);
}

// A name goes to the resolver chosen for the session or for its start, and
// to no other: "localhost", which only the system knows, fails with the
// session's servers and resolves when the start chooses the system's resolver.
TEST(ConnectTest, NamesGoToTheChosenResolverOnly) {
  Listener listener;
  DvrSession session;
  session.setDnsConfig(DnsConfig::oneServer("127.0.0.1"));
  std::vector<DnsSource> asked;
  // Lookups that use the session's servers are sent to a server that cannot be used, so they fail;
  // lookups that use the system resolver go through as configured.
  session.setDnsResolve([&](const char* host, const DnsConfig& cfg) {
    asked.push_back(cfg.source);
    return resolveHost(host, cfg.source == DnsSource::Servers ? DnsConfig::oneServer("not-an-address") : cfg);
  });
  session.resetForSession(kStreamLive);
  EXPECT_EQ(session.connectToDvr("localhost", listener.port), -1);
  EXPECT_EQ(asked, std::vector<DnsSource>{DnsSource::Servers});

  // Choosing the system resolver for this start sends the next lookup there and not to the
  // session's servers.
  session.state().setDnsChoice(DnsConfig::system());
  const int sock = session.connectToDvr("localhost", listener.port);
  EXPECT_GE(sock, 0);
  if (sock >= 0) close(sock);
  EXPECT_EQ(asked, (std::vector<DnsSource>{DnsSource::Servers, DnsSource::System}));
  // The resolved address is kept as the device address.
  EXPECT_EQ(static_cast<std::uint32_t>(session.state().deviceAddr()), htonl(INADDR_LOOPBACK));
}

}  // namespace
}  // namespace vyx
