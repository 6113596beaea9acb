// Each fault option, seen from the client's side of the socket.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "dvrsim.h"
#include "raw_client.h"
#include "sim_fixture.h"

namespace vyx::dvrsim::test {
namespace {

using namespace std::chrono_literals;

// A fault text that does not parse fails the test and yields a default FaultSpec, so the simulator
// still starts.
FaultSpec fault(const std::string& text) {
  std::string error;
  auto f = parseFault(text, &error);
  EXPECT_TRUE(f) << error;
  return f.value_or(FaultSpec{});
}

class DvrSimFault : public ::testing::Test {
 protected:
  // A small MTU makes the simulator split frames into more packets; a port of 0 or less means
  // start failed, and the simulator's error is reported.
  void start(std::vector<std::string> faults, int mtu = 1400) {
    auto o = fastOptions();
    o.mtu = mtu;
    for (const auto& f : faults) o.faults.push_back(fault(f));
    sim = std::make_unique<DvrSim>(o);
    port = sim->start();
    ASSERT_GT(port, 0) << sim->error();
  }
  std::unique_ptr<DvrSim> sim;
  int port = -1;
};

// The payload begins with the RTP header, whose sequence number is bytes 2 and 3, most significant
// first.
std::uint16_t seqOf(const Frame& f) {
  return static_cast<std::uint16_t>((f.payload[2] << 8) | f.payload[3]);
}

// Keeps only the frames on interleaved channel 0, the first channel of the SETUP's interleaved
// pair.
std::vector<Frame> rtpOf(const RawClient& c) {
  std::vector<Frame> out;
  for (const auto& f : c.frames)
    if (f.channel == 0) out.push_back(f);
  return out;
}

TEST_F(DvrSimFault, ResetMidFrameCutsAPacketThenResets) {
  start({"reset-mid-frame:after=200"});
  RawClient c(port);
  handshake(c, port, 0, "", true);
  EXPECT_EQ(c.readUntilEnd(5s), ECONNRESET);
  // Drains every complete unit without waiting, so pending() holds only the bytes that never made
  // a whole frame.
  while (c.next(0ms)) {
  }
  // What is left is the start of an interleaved frame that never completed.
  const auto& rest = c.pending();
  ASSERT_GE(rest.size(), 4u);
  EXPECT_EQ(rest[0], '$');
  EXPECT_EQ(rest[1], 0);
  // The length field says more than arrived: a length of 1000 would need 1004 bytes including the
  // 4-byte prefix.
  EXPECT_LT(rest.size(), 4u + ((rest[2] << 8) | rest[3]));
  EXPECT_GT(sim->framesSent(0), 0u);

  // Fired once: the next connection streams on.
  RawClient again(port);
  handshake(again, port, 0, "", true);
  EXPECT_TRUE(again.waitFrames(0, 40, 20s));
  // -1 means the connection did not end within 100 ms.
  EXPECT_EQ(again.readUntilEnd(100ms), -1);
}

TEST_F(DvrSimFault, StopAfterLoginLeavesRequestsUnansweredForAWhile) {
  start({"stop-after-login:for=700"});
  RawClient c(port);
  // The handshake is done by hand here so that PLAY can be sent on its own after login.
  c.send(request("SETUP rtsp://127.0.0.1:" + std::to_string(port) + "/video RTSP/1.0", 1,
                 {"Transport: RTP/AVP/TCP;unicast;interleaved=0-1"}));
  auto setup = c.reply();
  ASSERT_TRUE(setup);
  std::string session = setup->header("Session").value_or("");
  auto login = vyxcBody(0x10, 56, sessionValue(session));
  // The user name goes at offset 16 and the password at offset 36 of the login body.
  std::memcpy(&login[16], "admin", 5);
  std::memcpy(&login[36], "1111", 4);
  c.send(getParameterHead(0, 2, session, login.size()), login);
  auto r = c.reply();
  ASSERT_TRUE(r) << "the login itself is answered";
  EXPECT_EQ(r->body[8], 0x11);

  c.send(request("PLAY rtsp://127.0.0.1/Live/Channel=0 RTSP/1.0", 3,
                 {"Session: " + session, "Range: npt=0.000-"}));
  EXPECT_FALSE(c.reply(400ms)) << "answered during the silence";
  // PLAY did reach the simulator; it is logged as unanswered rather than lost.
  EXPECT_TRUE(sim->waitForRequest(
      [](const ReceivedRequest& q) { return q.method == "PLAY" && q.fields == "unanswered"; }, 1s));
  // About 800 ms after login in total, past the 700 ms window, so the next request should be
  // answered.
  std::this_thread::sleep_for(400ms);
  c.send(request("OPTIONS rtsp://127.0.0.1 RTSP/1.0", 4));
  r = c.reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->header("CSeq"), "4") << "the silent PLAY must not be answered late";
  EXPECT_TRUE(rtpOf(c).empty()) << "the unanswered PLAY started nothing";
}

TEST_F(DvrSimFault, GarbageBetweenFramesForAWindowOnOneChannel) {
  start({"garbage:channel=1,for=500"});
  RawClient other(port), c(port);
  handshake(other, port, 0, "", true);
  handshake(c, port, 1, "", true);
  // Read 45 access units (1.5 s): garbage comes only between the first ones.
  int accessUnits = 0, lastGarbageAt = -1, garbageRuns = 0;
  std::uint16_t lastSeq = 0;
  bool haveSeq = false;
  while (accessUnits < 45) {
    auto u = c.next(3s);
    ASSERT_TRUE(u) << "after " << accessUnits << " access units";
    if (u->kind == Unit::Kind::Stray) {
      // A stray run never holds '$', so it cannot be read as the start of an interleaved frame.
      EXPECT_LE(u->stray.size(), 32u);
      EXPECT_EQ(std::memchr(u->stray.data(), '$', u->stray.size()), nullptr);
      lastGarbageAt = accessUnits;
      ++garbageRuns;
    } else if (u->kind == Unit::Kind::Frame) {
      const auto& p = u->frame.payload;
      // The top two bits of an RTP header are the version, 2.
      EXPECT_EQ(p[0] & 0xc0, 0x80) << "a frame after garbage is whole";
      if (u->frame.channel != 0) continue;
      std::uint16_t seq = static_cast<std::uint16_t>((p[2] << 8) | p[3]);
      if (haveSeq) {
        // Consecutive sequence numbers, modulo 2^16, show that no packet was swallowed by the
        // garbage.
        EXPECT_EQ(seq, static_cast<std::uint16_t>(lastSeq + 1));
      }
      lastSeq = seq;
      haveSeq = true;
      // The RTP marker bit closes an access unit.
      accessUnits += (p[1] & 0x80) ? 1 : 0;
    }
  }
  EXPECT_GE(garbageRuns, 5);
  EXPECT_LE(lastGarbageAt, 25) << "garbage long after its window";
  ASSERT_TRUE(other.waitFrames(0, 30, 20s));
  EXPECT_TRUE(other.strays.empty()) << "garbage on a channel the fault does not name";
}

// Split replies: the first connection's replies arrive in many small pieces,
// a later connection's (count=1) in one piece.
TEST_F(DvrSimFault, SplitRepliesArriveInManySmallReads) {
  start({"split-replies:for=5000"});
  struct Row {
    const char* name;
    bool split;
  };
  for (Row row : {Row{"first connection", true}, Row{"second connection", false}}) {
    SCOPED_TRACE(row.name);
    RawClient c(port);
    c.send(request("OPTIONS rtsp://127.0.0.1 RTSP/1.0", 7));
    auto r = c.reply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->header("CSeq"), "7");
    EXPECT_NE(r->head.find("User-Agent: VYXC-008"), std::string::npos);
    if (row.split) {
      // More than 10 reads shows the reply came in pieces; exactly one read shows the fault no
      // longer applies.
      EXPECT_GT(r->recvCalls, 10);
    } else {
      EXPECT_EQ(r->recvCalls, 1);
    }
  }
}

TEST_F(DvrSimFault, DescribeWithoutBodyOnce) {
  start({"describe-no-body"});
  RawClient c(port);
  for (int i = 0; i < 2; ++i) {
    c.send(request("DESCRIBE rtsp://127.0.0.1/Live/Channel=0 RTSP/1.0", 10 + i, {"Accept: application/sdp"}));
    auto r = c.reply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->header("CSeq"), std::to_string(10 + i));
    if (i == 0) {
      EXPECT_FALSE(r->header("Content-Length")) << r->head;
      EXPECT_TRUE(r->body.empty());
    } else {
      EXPECT_NE(std::string(r->body.begin(), r->body.end()).find("m=video"), std::string::npos);
    }
  }
}

// Only the fault's channel is refused, once, whatever the account.
TEST_F(DvrSimFault, RefuseLoginOnOneChannelOnce) {
  start({"refuse-login:channel=1"});
  struct Step {
    int channel;
    int result;
  };
  // Channel 0 logs in, channel 1 is refused with -3 on its first try, and is then accepted.
  for (const Step s : {Step{0, 0}, Step{1, -3}, Step{1, 0}}) {
    RawClient c(port);
    EXPECT_EQ(handshake(c, port, s.channel, "", false).loginResult, s.result) << "channel " << s.channel;
  }
}

TEST_F(DvrSimFault, HugeContentLengthAnnouncesMoreThanComes) {
  start({"huge-content-length"});
  RawClient c(port);
  c.send(request("DESCRIBE rtsp://127.0.0.1/Live/Channel=0 RTSP/1.0", 1, {"Accept: application/sdp"}));
  auto r = c.reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->header("Content-Length"), "100000000");
  std::string body(r->body.begin(), r->body.end());
  EXPECT_EQ(body.rfind("v=0\r\n", 0), 0u);
  // Despite the announced length, the body taken is only the real SDP, well under 1000 bytes.
  EXPECT_LT(body.size(), 1000u);
  // The next reply follows the real body directly.
  c.send(request("OPTIONS rtsp://127.0.0.1 RTSP/1.0", 2));
  r = c.reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->header("CSeq"), "2");
}

TEST_F(DvrSimFault, SeqGapLeavesOutOnePacket) {
  start({"seq-gap"});
  RawClient c(port);
  handshake(c, port, 0, "", true);
  ASSERT_TRUE(c.waitFrames(0, 30, 20s));
  auto rtp = rtpOf(c);
  int gaps = 0;
  for (std::size_t i = 1; i < rtp.size(); ++i) {
    // The subtraction is done in 16 bits, so a wrap from 65535 to 0 still counts as a step of 1.
    auto step = static_cast<std::uint16_t>(seqOf(rtp[i]) - seqOf(rtp[i - 1]));
    EXPECT_TRUE(step == 1 || step == 2) << "step " << step;
    gaps += step == 2;
  }
  EXPECT_EQ(gaps, 1);
}

TEST_F(DvrSimFault, FuaWithoutEndFragmentKeepsSequenceNumbers) {
  // An MTU of 200 splits most frames into FU-A fragments, so the fault has units to cut short.
  start({"fua-no-end"}, 200);
  RawClient c(port);
  handshake(c, port, 0, "", true);
  ASSERT_TRUE(c.waitFrames(0, 60, 20s));
  auto rtp = rtpOf(c);
  int unterminated = 0, terminated = 0;
  bool inUnit = false;
  for (std::size_t i = 0; i < rtp.size(); ++i) {
    if (i > 0) {
      EXPECT_EQ(seqOf(rtp[i]), static_cast<std::uint16_t>(seqOf(rtp[i - 1]) + 1));
    }
    const auto& p = rtp[i].payload;
    // Byte 12 is the first byte after a 12-byte RTP header; NAL type 28 is FU-A, and in the FU
    // header 0x80 marks the start and 0x40 the end.
    bool fua = (p[12] & 0x1f) == 28;
    bool startBit = fua && (p[13] & 0x80), endBit = fua && (p[13] & 0x40);
    // A unit still open when a non-FU-A packet or a new start arrives never received its end
    // fragment.
    if (inUnit && (!fua || startBit)) {
      ++unterminated;
      inUnit = false;
    }
    if (startBit) inUnit = true;
    if (endBit && inUnit) {
      ++terminated;
      inUnit = false;
    }
  }
  EXPECT_EQ(unterminated, 1);
  EXPECT_GT(terminated, 0);
}

// A slow reader stops reading after login: the client's sends back up, and
// what it sent is only read once the window is over.
TEST_F(DvrSimFault, SlowReaderBacksUpTheClientsSends) {
  start({"slow-reader:for=800"});
  // A 5120-byte send buffer makes the client's sends back up soon after the simulator stops
  // reading.
  RawClient c(port, 5120);  // the client's send buffer
  c.send(request("SETUP rtsp://127.0.0.1:" + std::to_string(port) + "/video RTSP/1.0", 1,
                 {"Transport: RTP/AVP/TCP;unicast;interleaved=0-1"}));
  auto setup = c.reply();
  ASSERT_TRUE(setup);
  const std::string session = setup->header("Session").value_or("");
  auto login = vyxcBody(0x10, 56, sessionValue(session));
  std::memcpy(&login[16], "admin", 5);
  std::memcpy(&login[36], "1111", 4);
  c.send(getParameterHead(0, 2, session, login.size()), login);
  ASSERT_TRUE(c.reply());
  const auto loggedIn = std::chrono::steady_clock::now();

  auto ka = vyxcBody(0x13, 16, sessionValue(session));
  std::string head = getParameterHead(0, 3, session, ka.size());
  std::vector<std::uint8_t> one(head.begin(), head.end());
  one.insert(one.end(), ka.begin(), ka.end());
  std::size_t sent = 0;
  int requests = 0;
  for (;;) {
    // Non-blocking, so the loop ends as soon as the buffer is full; MSG_NOSIGNAL keeps a closed
    // peer from raising SIGPIPE.
    ssize_t n = ::send(c.fd(), one.data(), one.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0) {
      ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << std::strerror(errno);
      break;
    }
    sent += static_cast<std::size_t>(n);
    ++requests;
    if (static_cast<std::size_t>(n) < one.size()) {
      // Finish the request (blocking) so that every request is whole.
      ASSERT_TRUE(c.sendBytes(std::vector<std::uint8_t>(one.begin() + n, one.end())));
      break;
    }
    // A 1 MiB cap keeps the loop from running forever if sends never block.
    ASSERT_LT(sent, 1u << 20) << "sends never backed up";
  }
  EXPECT_LT(sent, 256u * 1024) << "the client's sends should back up soon";
  EXPECT_GT(requests, 0);
  // Every keep-alive is answered, but only once the window is over.
  for (int i = 0; i < requests; ++i) ASSERT_TRUE(c.reply(3s)) << i;
  // 700 ms rather than the full 800 leaves slack for timing.
  EXPECT_GE(std::chrono::steady_clock::now() - loggedIn, 700ms);
  // The simulator counted exactly the keep-alives sent, none lost or merged.
  EXPECT_EQ(sim->keepAlives(0).size(), static_cast<std::size_t>(requests));
}

}  // namespace
}  // namespace vyx::dvrsim::test
