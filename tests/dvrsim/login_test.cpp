// The client's side of the login played by hand on raw sockets: every reply
// is checked byte by byte against the layouts the client reads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "dvrsim.h"
#include "raw_client.h"
#include "sim_fixture.h"

namespace vyx::dvrsim::test {
namespace {

using namespace std::chrono_literals;

// Little-endian read for envelope fields. The top byte is cast before shifting so bit 31 is not
// set through a signed int.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t off) {
  return b[off] | (b[off + 1] << 8) | (b[off + 2] << 16) | (static_cast<std::uint32_t>(b[off + 3]) << 24);
}
// Big-endian read for RTP and RTCP fields, such as the NTP seconds of a sender report.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t off) {
  return (static_cast<std::uint32_t>(b[off]) << 24) | (b[off + 1] << 16) | (b[off + 2] << 8) | b[off + 3];
}
std::string text(const std::vector<std::uint8_t>& b) {
  return std::string(b.begin(), b.end());
}

// The 16-byte envelope of a reply body.
void expectEnvelope(const std::vector<std::uint8_t>& body, int code, std::uint32_t length,
                    std::int32_t session) {
  // 16 envelope bytes plus the first body byte, which every caller reads at offset 16.
  ASSERT_GE(body.size(), 17u);
  EXPECT_EQ(std::string(body.begin(), body.begin() + 4), "VYXC");
  // The length field counts the whole body, envelope included, so it must equal body.size().
  EXPECT_EQ(le32(body, 4), length);
  EXPECT_EQ(body.size(), length);
  EXPECT_EQ(body[8], code);
  EXPECT_EQ(body[9], 1);
  EXPECT_EQ(body[10], 8);  // protocol version
  EXPECT_EQ(body[11], 0);
  // The session is read back as signed, matching sessionValue's int32.
  EXPECT_EQ(static_cast<std::int32_t>(le32(body, 12)), session);
}

// ASK_LOGIN is 56 bytes: the ID at 16 to 35 and the password at 36 to 55. Each is cut to 20 bytes,
// with no terminator when full, and shorter strings leave the rest as vyxcBody made it.
std::vector<std::uint8_t> loginBody(std::int32_t session, const std::string& id, const std::string& pw) {
  auto b = vyxcBody(0x10, 56, session);
  std::memcpy(&b[16], id.data(), std::min<std::size_t>(id.size(), 20));
  std::memcpy(&b[36], pw.data(), std::min<std::size_t>(pw.size(), 20));
  return b;
}

class DvrSimLogin : public ::testing::Test {
 protected:
  // Fixed clock, device type, web port, channel count and log path override whatever the caller
  // passes, so the reply bytes checked below are known. A new DvrSim replaces any earlier one, so
  // looping tests stop the old one first.
  void start(DvrSimOptions o) {
    o.dvrClock = 1262304000;  // 2010-01-01 00:00:00 UTC
    o.deviceType = 120;
    o.webPort = 8080;
    o.maxChannel = 4;
    o.requestLogFile = logPath;
    sim = std::make_unique<DvrSim>(o);
    port = sim->start();
    ASSERT_GT(port, 0) << sim->error();
  }
  // The process id keeps test processes run side by side from writing one log file.
  std::string logPath = cacheDir() + "/requests-" + std::to_string(::getpid()) + ".log";
  std::unique_ptr<DvrSim> sim;
  int port = -1;
};

// Channel 0 and channel 1 go through OPTIONS, DESCRIBE, SETUP, ASK_LOGIN,
// ASK_LIVETRANSFER (video 0) and PLAY as the client sends them; video
// starts only with ASK_LIVETRANSFER video 1.
TEST_F(DvrSimLogin, TwoChannelsLogInAndStartVideoOnLiveTransfer) {
  start(fastOptions());
  RawClient c0(port), c1(port);
  ASSERT_TRUE(c0.connected() && c1.connected());

  // OPTIONS: GET_PARAMETER in Public, followed by the protocol version.
  c0.send(request("OPTIONS rtsp://127.0.0.1 RTSP/1.0", 101));
  auto r = c0.reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->statusLine(), "RTSP/1.0 200 OK");
  EXPECT_EQ(r->header("CSeq"), "101");
  // The User-Agent search starts at GET_PARAMETER, so the version must come after it in the head.
  std::size_t gp = r->head.find("GET_PARAMETER");
  ASSERT_NE(gp, std::string::npos);
  EXPECT_NE(r->head.find("User-Agent: VYXC-008\r\n", gp), std::string::npos) << r->head;

  // DESCRIBE: SDP with one video stream and its control name.
  c0.send(request("DESCRIBE rtsp://127.0.0.1/Live/Channel=0 RTSP/1.0", 102, {"Accept: application/sdp"}));
  r = c0.reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->header("CSeq"), "102");
  EXPECT_EQ(r->header("Content-Length"), std::to_string(r->body.size()));
  EXPECT_NE(text(r->body).find("m=video"), std::string::npos);
  EXPECT_NE(text(r->body).find("a=control:video\r\n"), std::string::npos);
  // No audio stream unless the audio option is set; the audio test covers that case.
  EXPECT_EQ(text(r->body).find("m=audio"), std::string::npos);

  // SETUP: interleaved 0-1 and a numeric session.
  c0.send(request("SETUP rtsp://127.0.0.1:" + std::to_string(port) + "/video RTSP/1.0", 103,
                  {"Transport: RTP/AVP/TCP;unicast;interleaved=0-1"}));
  r = c0.reply();
  ASSERT_TRUE(r);
  std::string session0 = r->header("Session").value_or("");
  ASSERT_FALSE(session0.empty());
  // The session must be all digits. sessionValue turns it into the int32 the envelopes carry.
  EXPECT_EQ(session0.find_first_not_of("0123456789"), std::string::npos) << session0;
  EXPECT_NE(r->header("Transport").value_or("").find("interleaved=0-1"), std::string::npos);
  const std::int32_t sv = sessionValue(session0);

  // ASK_LOGIN → REPLY_LOGIN: result 0 and the five fields.
  auto login = loginBody(sv, "admin", "1111");
  // The first argument of getParameterHead is the channel whose connection the request belongs to.
  c0.send(getParameterHead(0, 104, session0, login.size()), login);
  r = c0.reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->header("CSeq"), "104");
  EXPECT_EQ(r->header("Content-Length"), "24");
  expectEnvelope(r->body, 0x11, 24, sv);
  EXPECT_EQ(r->body[16], 0);                          // result
  EXPECT_EQ(r->body[17], 120);                        // device_type
  EXPECT_EQ(r->body[18], 1);                          // oem_type
  EXPECT_EQ(r->body[19], 4);                          // max_channel
  EXPECT_EQ(r->body[20], 1);                          // user_rights
  // web_port is little-endian in bytes 22 and 23.
  EXPECT_EQ(r->body[22] | (r->body[23] << 8), 8080);  // web_port

  // ASK_LIVETRANSFER video 0 → REPLY_LIVETRANSFER result 0.
  auto live0 = vyxcBody(0x16, 20, sv, {{16, 0}});
  c0.send(getParameterHead(0, 105, session0, live0.size()), live0);
  r = c0.reply();
  ASSERT_TRUE(r);
  expectEnvelope(r->body, 0x18, 24, sv);
  EXPECT_EQ(r->body[16], 0);

  // PLAY with channel 0's session: a reply, sender reports, no video yet.
  c0.send(request("PLAY rtsp://127.0.0.1/Live/Channel=0 RTSP/1.0", 106,
                  {"Session: " + session0, "Range: npt=0.000-"}));
  r = c0.reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->statusLine(), "RTSP/1.0 200 OK");
  EXPECT_EQ(r->header("CSeq"), "106");
  EXPECT_TRUE(c0.frames.empty()) << "media before the PLAY reply";
  // The first channel 1 frame is a 28-byte RTCP sender report: version byte 0x80 and packet type
  // 200.
  ASSERT_TRUE(c0.waitFrames(1, 1, 20s));
  const Frame& sr = c0.frames.back();
  ASSERT_EQ(sr.payload.size(), 28u);
  EXPECT_EQ(sr.payload[0], 0x80);
  EXPECT_EQ(sr.payload[1], 200);
  std::uint32_t ntp = be32(sr.payload, 8);
  // NTP seconds are the Unix dvrClock plus 2208988800, the seconds from 1900 to 1970, with up to 5
  // s allowed for the run.
  EXPECT_GE(ntp, 1262304000u + 2208988800u);
  EXPECT_LE(ntp, 1262304000u + 2208988800u + 5);
  std::this_thread::sleep_for(200ms);
  // Even 200 ms after PLAY, video 0 has sent no frame on channel 0.
  EXPECT_EQ(sim->framesSent(0), 0u);

  // Channel 1 with channel 0's session in PLAY and in the envelopes.
  Handshake h1 = handshake(c1, port, 1, session0, false);
  EXPECT_EQ(h1.loginResult, 0);
  EXPECT_NE(h1.session, session0);

  // ASK_LIVETRANSFER video 1 on both: video flows, SPS and PPS first.
  auto live1 = vyxcBody(0x16, 20, sv, {{16, 1}});
  c0.send(getParameterHead(0, 107, session0, live1.size()), live1);
  c1.send(getParameterHead(1, h1.cseq + 1, session0, live1.size()), live1);
  ASSERT_TRUE(c0.reply());
  ASSERT_TRUE(c1.reply());
  ASSERT_TRUE(c0.waitFrames(0, 3, 20s));
  ASSERT_TRUE(c1.waitFrames(0, 3, 20s));
  // On each connection the first two RTP packets are version 2 with payload type 96 (marker bit
  // masked). They are SPS then PPS, with sequence numbers one apart modulo 65536.
  for (RawClient* c : {&c0, &c1}) {
    std::vector<const Frame*> rtp;
    for (const auto& f : c->frames)
      if (f.channel == 0) rtp.push_back(&f);
    EXPECT_EQ(rtp[0]->payload[0], 0x80);
    EXPECT_EQ(rtp[0]->payload[1] & 0x7f, 96);
    EXPECT_EQ(rtp[0]->payload[12] & 0x1f, 7);  // SPS
    EXPECT_EQ(rtp[1]->payload[12] & 0x1f, 8);  // PPS
    EXPECT_EQ(((rtp[1]->payload[2] << 8) | rtp[1]->payload[3]),
              (((rtp[0]->payload[2] << 8) | rtp[0]->payload[3]) + 1) & 0xffff);
  }
  EXPECT_TRUE(sim->waitForFrames(1, 1, 20s));

  // Keep-alive: REPLY_KEEPALIVE of envelope length 36; the empty RTCP frame counts too.
  auto ka = vyxcBody(0x13, 16, sv);
  c1.send(getParameterHead(1, h1.cseq + 2, session0, ka.size()), ka);
  r = c1.reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->header("Content-Length"), "36");
  expectEnvelope(r->body, 0x14, 36, sv);
  EXPECT_EQ(r->body[16], 0);
  EXPECT_EQ(r->body[24], 1);  // video is on
  // '$', channel 1 and a zero length make an empty interleaved RTCP frame. The sim logs it as
  // method "$" with fields "empty-rtcp" and counts it as a keep-alive.
  c1.sendBytes({0x24, 0x01, 0x00, 0x04});
  ASSERT_TRUE(sim->waitForRequest(
      [](const ReceivedRequest& q) { return q.method == "$" && q.fields == "empty-rtcp"; }, 2s));
  // Keep-alives are kept per channel in arrival order with monotonic times, so channel 1 has two
  // and channel 0 none.
  auto kas = sim->keepAlives(1);
  ASSERT_EQ(kas.size(), 2u);
  EXPECT_EQ(kas[0].kind, KeepAliveKind::Vyxc);
  EXPECT_EQ(kas[1].kind, KeepAliveKind::EmptyRtcp);
  EXPECT_LE(kas[0].monoUs, kas[1].monoUs);
  EXPECT_TRUE(sim->keepAlives(0).empty());

  // PTZ on channel 1: logged by name and counted.
  auto ptz = vyxcBody(0x25, 20, sv, {{16, 3}, {17, 1}});
  c1.send(getParameterHead(1, h1.cseq + 3, session0, ptz.size()), ptz);
  r = c1.reply();
  ASSERT_TRUE(r);
  expectEnvelope(r->body, 0x26, 24, sv);
  EXPECT_EQ(r->body[16], 0);
  auto ptzs = sim->ptzCommands();
  ASSERT_EQ(ptzs.size(), 1u);
  EXPECT_EQ(ptzs[0].channel, 1);
  EXPECT_EQ(ptzs[0].cmd, 3);
  EXPECT_EQ(ptzs[0].preset, 1);

  // The in-process log keeps the bytes; the file masks the password.
  auto reqs = sim->requests();
  // Code 0x10 is ASK_LOGIN; the in-process record keeps its exact bytes, password included.
  auto it = std::find_if(reqs.begin(), reqs.end(), [](const ReceivedRequest& q) { return q.code == 0x10; });
  ASSERT_NE(it, reqs.end());
  EXPECT_EQ(it->channel, 0);
  EXPECT_EQ(it->body, login);
  EXPECT_EQ(it->session, sv);
  sim->stop();
  std::ifstream f(logPath);
  std::stringstream all;
  all << f.rdbuf();
  const std::string log = all.str();
  EXPECT_NE(
      log.find("ch=0 GET_PARAMETER cseq=104 url=rtsp://127.0.0.1/Live/Channel=0 vyxc=0x10(ASK_LOGIN) len=56"),
      std::string::npos)
      << log;
  EXPECT_NE(log.find("user=\"admin\" password=<4 bytes>"), std::string::npos);
  EXPECT_NE(log.find("cmd=3(left) preset=1"), std::string::npos);
  // "31313131" is the hex of the password "1111", so its absence shows the file masks it.
  EXPECT_EQ(log.find("31313131"), std::string::npos) << "the password reached the log";
}

// forced goes to forcedLoginResult and overrides the checked result. expected is the signed result
// byte.
struct RefusalCase {
  const char* name;
  std::string id, password;
  std::optional<int> forced;
  int expected;
};

TEST_F(DvrSimLogin, RefusedLoginsCarryTheirResultCode) {
  const RefusalCase cases[] = {
      {"wrong ID", "root", "1111", std::nullopt, -2},
      {"wrong password", "admin", "2222", std::nullopt, -3},
      {"accepted", "admin", "1111", std::nullopt, 0},
      {"forced max connection", "admin", "1111", -4, -4},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto o = fastOptions();
    // Each case starts its own sim, stopped at the end of the loop body, so cases share no login
    // state.
    o.forcedLoginResult = tc.forced;
    start(o);
    RawClient c(port);
    c.send(request("SETUP rtsp://127.0.0.1:" + std::to_string(port) + "/video RTSP/1.0", 1,
                   {"Transport: RTP/AVP/TCP;unicast;interleaved=0-1"}));
    auto setup = c.reply();
    ASSERT_TRUE(setup);
    const std::int32_t sv = sessionValue(setup->header("Session").value_or(""));
    auto body = loginBody(sv, tc.id, tc.password);
    c.send(getParameterHead(0, 2, std::to_string(sv), body.size()), body);
    auto r = c.reply();
    ASSERT_TRUE(r);
    expectEnvelope(r->body, 0x11, 24, sv);
    // Refusal codes are negative, so the byte is read as int8 (0xFE gives -2).
    EXPECT_EQ(static_cast<std::int8_t>(r->body[16]), tc.expected);
    if (tc.expected < 0) {
      EXPECT_EQ(r->body[19], 0) << "no max_channel in a refusal";
    }
    // A refused connection gets no video on a live transfer: it is a
    // command before login.
    auto live = vyxcBody(0x16, 20, sv, {{16, 1}});
    c.send(getParameterHead(0, 3, std::to_string(sv), live.size()), live);
    r = c.reply();
    ASSERT_TRUE(r);
    // After a refusal, a live transfer is a command before login: it answers -1 and records one
    // BeforeLogin protocol error. An accepted login answers 0 with none.
    EXPECT_EQ(static_cast<std::int8_t>(r->body[16]), tc.expected < 0 ? -1 : 0);
    EXPECT_EQ(sim->takeProtocolErrors().count(ProtocolErrorKind::BeforeLogin), tc.expected < 0 ? 1 : 0);
    sim->stop();
  }
}

TEST_F(DvrSimLogin, LongIdIsComparedOnItsFirstTwentyBytes) {
  auto o = fastOptions();
  // The stored ID is 25 characters while the body carries only its first 20 bytes. Acceptance
  // shows the comparison stops at 20.
  o.users = {{"abcdefghijklmnopqrstuvwxy", "pw"}};  // 25 characters
  start(o);
  RawClient c(port);
  auto body = loginBody(0, "abcdefghijklmnopqrstuvwxy", "pw");  // cut to 20 bytes, no terminator
  // No SETUP comes first, so the session in the head and envelope is 0.
  c.send(getParameterHead(0, 1, "0", body.size()), body);
  auto r = c.reply();
  ASSERT_TRUE(r);
  ASSERT_GE(r->body.size(), 17u);
  EXPECT_EQ(r->body[16], 0);
}

struct OptionsCase {
  const char* name;
  bool announce;
  bool uaFirst;
  int version;
  bool hasGetParameter;
  // When empty, no "User-Agent: VYXC-" may follow GET_PARAMETER anywhere in the head.
  std::string afterGetParameter;  // expected after GET_PARAMETER ("" when absent)
};

TEST_F(DvrSimLogin, OptionsReplyVariants) {
  const OptionsCase cases[] = {
      {"default", true, false, 8, true, "User-Agent: VYXC-008"},
      {"version 5", true, false, 5, true, "User-Agent: VYXC-005"},
      {"User-Agent before Public", true, true, 8, true, ""},
      {"no GET_PARAMETER", false, false, 8, false, ""},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto o = fastOptions();
    o.announceGetParameter = tc.announce;
    o.userAgentFirst = tc.uaFirst;
    o.protocolVersion = tc.version;
    start(o);
    RawClient c(port);
    c.send(request("OPTIONS rtsp://127.0.0.1 RTSP/1.0", 1));
    auto r = c.reply();
    ASSERT_TRUE(r);
    std::size_t gp = r->head.find("GET_PARAMETER");
    EXPECT_EQ(gp != std::string::npos, tc.hasGetParameter);
    // The head from GET_PARAMETER to its end, or "" when the method is not announced.
    std::string after = gp == std::string::npos ? "" : r->head.substr(gp);
    if (tc.afterGetParameter.empty()) {
      EXPECT_EQ(after.find("User-Agent: VYXC-"), std::string::npos) << r->head;
    } else {
      EXPECT_NE(after.find(tc.afterGetParameter), std::string::npos) << r->head;
    }
    // The version is written as "VYXC-00" plus one digit, so this holds only for single-digit
    // versions such as 5 and 8.
    EXPECT_NE(r->head.find("User-Agent: VYXC-00" + std::to_string(tc.version)), std::string::npos);
    sim->stop();
  }
}

TEST_F(DvrSimLogin, AudioOptionOffersASecondStream) {
  auto o = fastOptions();
  o.audio = true;
  start(o);
  RawClient c(port);
  c.send(request("DESCRIBE rtsp://127.0.0.1/Live/Channel=2 RTSP/1.0", 1, {"Accept: application/sdp"}));
  auto r = c.reply();
  ASSERT_TRUE(r);
  std::string sdp = text(r->body);
  // The audio stream is offered after the video one and is set up on interleaved channels 2 and 3.
  EXPECT_LT(sdp.find("m=video"), sdp.find("m=audio"));
  EXPECT_NE(sdp.find("a=control:audio"), std::string::npos);
  c.send(request("SETUP rtsp://127.0.0.1:" + std::to_string(port) + "/audio RTSP/1.0", 2,
                 {"Transport: RTP/AVP/TCP;unicast;interleaved=2-3"}));
  r = c.reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->statusLine(), "RTSP/1.0 200 OK");
  EXPECT_NE(r->header("Transport").value_or("").find("interleaved=2-3"), std::string::npos);
}

TEST_F(DvrSimLogin, ChannelBeyondMaxChannelIsNotFound) {
  start(fastOptions());  // 4 channels
  RawClient c(port);
  c.send(request("DESCRIBE rtsp://127.0.0.1/Live/Channel=4 RTSP/1.0", 1, {"Accept: application/sdp"}));
  auto r = c.reply();
  ASSERT_TRUE(r);
  // With four channels only 0 to 3 exist. Channel=4 gets 404 with no Content-Length header.
  EXPECT_EQ(r->statusLine(), "RTSP/1.0 404 Not Found");
  EXPECT_FALSE(r->header("Content-Length"));
}

// A DVR that hears no keep-alive closes the connection; keep-alives keep it.
TEST_F(DvrSimLogin, KeepAliveTimeoutClosesSilentConnections) {
  auto o = fastOptions();
  // With a 400 ms timeout, a silent connection should close well within the 1.5 s loop.
  o.keepAliveTimeoutMs = 400;
  start(o);
  RawClient quiet(port), talking(port);
  handshake(quiet, port, 0, "", false);
  Handshake h = handshake(talking, port, 1, "", false);
  auto t0 = std::chrono::steady_clock::now();
  bool quietEnded = false;
  while (std::chrono::steady_clock::now() - t0 < 1500ms) {
    // An empty RTCP frame about every 100 ms keeps talking alive, while quiet sends nothing.
    talking.sendBytes({0x24, 0x01, 0x00, 0x04});
    if (quietEnded)
      std::this_thread::sleep_for(100ms);
    else
      quietEnded = quiet.readUntilEnd(100ms) == 0;
  }
  EXPECT_TRUE(quietEnded);
  // The talking connection still answers.
  auto ka = vyxcBody(0x13, 16, sessionValue(h.session));
  talking.send(getParameterHead(1, h.cseq + 1, h.session, ka.size()), ka);
  auto r = talking.reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body.size(), 36u);
  // About fifteen empty RTCP frames were sent, so at least five must have been counted.
  EXPECT_GE(sim->keepAlives(1).size(), 5u);
}

TEST_F(DvrSimLogin, MotionEventsCarryTheMaskAtOffset136) {
  auto o = fastOptions();
  o.motionMask = 0x0005;
  o.motionPeriodMs = 100;
  start(o);
  RawClient c(port);
  handshake(c, port, 2, "", false);
  auto r = c.event(2s);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->body.size(), 144u);
  EXPECT_EQ(r->statusLine(), "RTSP/1.0 200 OK");
  // The 144-byte event carries the motion mask little-endian at bytes 136 and 137.
  EXPECT_EQ(r->body[136] | (r->body[137] << 8), 0x0005);
  EXPECT_EQ(r->header("Content-Length"), std::to_string(r->body.size()));
  // An event pushed through the API.
  sim->sendMotion(2, 0x8001);
  bool seen = false;
  // Periodic events with mask 0x0005 keep arriving, so up to 20 are read before the pushed 0x8001
  // must appear.
  for (int i = 0; i < 20 && !seen; ++i) {
    auto m = c.event(1s);
    ASSERT_TRUE(m);
    seen = (m->body[136] | (m->body[137] << 8)) == 0x8001;
  }
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace vyx::dvrsim::test
