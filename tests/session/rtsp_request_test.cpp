// Byte-exact RTSP requests: every builder in each URL form, the CSeq counter,
// the pending-request kind, and requests that would not fit 260 bytes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "session/dvr_session.h"
#include "session/rtsp_text.h"
#include "session_test_support.h"

namespace vyx {
namespace {

using test::SocketPair;

// Every test starts from a live session whose channel kCh writes into the socket pair. Channel kCh
// gets its own session id "999", and the expected texts carry channel 0's "12345678" instead,
// which shows the Session header is taken from channel 0.
class RequestTest : public ::testing::Test {
 protected:
  // This value is the "Channel=3" in the expected live and playback URLs.
  static constexpr int kCh = 3;
  void SetUp() override {
    session.resetForSession(kStreamLive);
    session.state().setConnectionSettings("192.168.0.10", 5445, "admin", "1234");
    // Requests written on pair.local are read back from pair.peer with test::drain.
    session.state().setSocket(kCh, pair.local);
    session.state().withChannel(0, [](ChannelRecords& r) { rtsp::copyText(r.m_session, "12345678"); });
    session.state().withChannel(kCh, [](ChannelRecords& r) { rtsp::copyText(r.m_session, "999"); });
  }
  // The request text with "{N}" standing for the CSeq value expected next.
  std::string expect(std::string text) {
    // The CSeq is read before the request is sent, so expect() must be called before the send. For
    // example, rtspSeq 4 turns every "{N}" into "5".
    const std::string n = std::to_string(session.state().rtspSeq(kCh) + 1);
    for (auto p = text.find("{N}"); p != std::string::npos; p = text.find("{N}")) text.replace(p, 3, n);
    return text;
  }
  DvrSession session;
  SocketPair pair;
};

// One row of the byte-exact table. An empty setup keeps the fixture's records. The send must
// return 0. command is the pending kind that lastCommand must report afterwards.
struct RequestCase {
  const char* name;
  std::function<void(ChannelRecords&)> setup;
  std::function<int(DvrSession&, int)> send;
  std::int32_t command;
  std::string text;
};

// Every expected request ends with this User-Agent line and a blank line, except GET_PARAMETER
// with a reply code, which ends with "Content-Length: 0" and no User-Agent.
const std::string kUa(test::kUa());

TEST_F(RequestTest, EveryRequestFormIsByteExact) {
  const auto options = [](DvrSession& s, int ch) { return s.OPTION(ch); };
  const auto describe = [](DvrSession& s, int ch) { return s.DESCRIBE(ch); };
  const auto play = [](DvrSession& s, int ch) { return s.PLAY(ch); };
  const auto teardown = [](DvrSession& s, int ch) { return s.TEARDOWN(ch); };
  // GET_PARAMETER takes a code, so this wraps the code into the shared send signature.
  // kPlainGetParameter gives the short form, and REPLY_LOGIN gives the Content-Type/Content-Length
  // form.
  const auto getParam = [](int code) {
    return [code](DvrSession& s, int ch) { return s.GET_PARAMETER(ch, code); };
  };
  // Playback switches the URL path from /Live to /Playback. It also changes PLAY's Range from
  // "npt=0.000-" to a clock range.
  const auto playback = [](ChannelRecords& r) { r.m_islive = kStreamPlayback; };
  // Without login, DESCRIBE, PLAY and GET_PARAMETER address "host:port" with no channel path.
  const auto noLogin = [](ChannelRecords& r) { r.m_bLogin = false; };
  // With device 0, DESCRIBE still sends /Live/Channel=0, while PLAY and GET_PARAMETER fall back to
  // the bare host with neither port nor path.
  const auto noDevice = [](ChannelRecords& r) { r.m_device = 0; };
  // TEARDOWN names the first SDP control after "host:port", with the interleaved 0-1 transport.
  // field_count 1 makes that control the only stream.
  const auto video = [](ChannelRecords& r) {
    rtsp::copyText(r.m_sdp.control[0], "video");
    r.m_sdp.field_count = 1;
  };
  const RequestCase cases[] = {
      {"OPTIONS",
       {},
       options,
       kCmdOptions,
       "OPTIONS rtsp://192.168.0.10 RTSP/1.0\r\nCSeq: {N}\r\n" + kUa + "\r\n"},
      {"DESCRIBE live",
       {},
       describe,
       kCmdDescribe,
       "DESCRIBE rtsp://192.168.0.10/Live/Channel=3 RTSP/1.0\r\nCSeq: {N}\r\nAccept: application/sdp\r\n" +
           kUa + "\r\n"},
      {"DESCRIBE playback", playback, describe, kCmdDescribe,
       "DESCRIBE rtsp://192.168.0.10/Playback/Channel=3 RTSP/1.0\r\nCSeq: {N}\r\nAccept: "
       "application/sdp\r\n" +
           kUa + "\r\n"},
      {"DESCRIBE without login", noLogin, describe, kCmdDescribe,
       "DESCRIBE rtsp://192.168.0.10:5445 RTSP/1.0\r\nCSeq: {N}\r\nAccept: application/sdp\r\n" + kUa +
           "\r\n"},
      {"DESCRIBE device 0", noDevice, describe, kCmdDescribe,
       "DESCRIBE rtsp://192.168.0.10/Live/Channel=0 RTSP/1.0\r\nCSeq: {N}\r\nAccept: application/sdp\r\n" +
           kUa + "\r\n"},
      {"PLAY live, channel 0's session",
       {},
       play,
       kCmdPlay,
       "PLAY rtsp://192.168.0.10/Live/Channel=3 RTSP/1.0\r\nCSeq: {N}\r\nSession: 12345678\r\n"
       "Range: npt=0.000-\r\n" +
           kUa + "\r\n"},
      {"PLAY playback", playback, play, kCmdPlay,
       "PLAY rtsp://192.168.0.10/Playback/Channel=3 RTSP/1.0\r\nCSeq: {N}\r\nSession: 12345678\r\n"
       "Range: clock=20000105T001500Z-20000123T181343Z\r\n" +
           kUa + "\r\n"},
      {"PLAY without login", noLogin, play, kCmdPlay,
       "PLAY rtsp://192.168.0.10:5445 RTSP/1.0\r\nCSeq: {N}\r\nSession: 12345678\r\nRange: npt=0.000-\r\n" +
           kUa + "\r\n"},
      {"PLAY device 0", noDevice, play, kCmdPlay,
       "PLAY rtsp://192.168.0.10 RTSP/1.0\r\nCSeq: {N}\r\nSession: 12345678\r\nRange: npt=0.000-\r\n" + kUa +
           "\r\n"},
      {"TEARDOWN", video, teardown, kCmdTeardown,
       "TEARDOWN rtsp://192.168.0.10:5445/video RTSP/1.0\r\nCSeq: {N}\r\n"
       "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n" +
           kUa + "\r\n"},
      {"GET_PARAMETER plain",
       {},
       getParam(kPlainGetParameter),
       kCmdGetParameter,
       "GET_PARAMETER rtsp://192.168.0.10/Live/Channel=3 RTSP/1.0\r\nCSeq: {N}\r\nSession: 12345678\r\n" +
           kUa + "\r\n"},
      {"GET_PARAMETER code without body",
       {},
       getParam(REPLY_LOGIN),
       kCmdGetParameter,
       "GET_PARAMETER rtsp://192.168.0.10/Live/Channel=3 RTSP/1.0\r\nCSeq: {N}\r\n"
       "Content-Type: text/parameters\r\nSession: 12345678\r\nContent-Length: 0\r\n\r\n"},
      {"GET_PARAMETER without login", noLogin, getParam(kPlainGetParameter), kCmdGetParameter,
       "GET_PARAMETER rtsp://192.168.0.10:5445 RTSP/1.0\r\nCSeq: {N}\r\nSession: 12345678\r\n" + kUa +
           "\r\n"},
      {"GET_PARAMETER device 0", noDevice, getParam(kPlainGetParameter), kCmdGetParameter,
       "GET_PARAMETER rtsp://192.168.0.10 RTSP/1.0\r\nCSeq: {N}\r\nSession: 12345678\r\n" + kUa + "\r\n"},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases depend on a fresh reset. "PLAY live" follows "DESCRIBE device 0" and still expects
    // Channel=3 with the login path, so the reset must undo the previous case's setup. The address
    // is not set again, yet stays in the URLs.
    session.resetForSession(kStreamLive);
    session.state().setSocket(kCh, pair.local);
    session.state().withChannel(0, [](ChannelRecords& r) { rtsp::copyText(r.m_session, "12345678"); });
    // Setup changes only channel kCh. Channel 0 keeps just the session id that PLAY and
    // GET_PARAMETER send.
    if (c.setup) session.state().withChannel(kCh, c.setup);
    // This is computed before the send, which advances the counter.
    const std::string want = expect(c.text);
    // An ASSERT failure here leaves the whole test, not just this case.
    ASSERT_EQ(c.send(session, kCh), 0);
    // drain does not wait, which is enough because the request already sits at the peer when send
    // returns.
    EXPECT_EQ(test::drain(pair.peer), want);
    EXPECT_EQ(session.state().lastCommand(kCh), c.command);
  }
}

// Each SETUP takes the next SDP control in turn. The interleaved channel pair moves by two per
// stream: 0-1 for "video", then 2-3 for "audio".
TEST_F(RequestTest, SetupWalksThroughTheStreamsOfDescribe) {
  session.state().withChannel(kCh, [](ChannelRecords& r) {
    rtsp::copyText(r.m_sdp.control[0], "video");
    rtsp::copyText(r.m_sdp.control[1], "audio");
    r.m_sdp.field_count = 2;
  });
  const std::string first = expect(
      "SETUP rtsp://192.168.0.10:5445/video RTSP/1.0\r\nCSeq: {N}\r\n"
      "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n" +
      kUa + "\r\n");
  ASSERT_EQ(session.SETUP(kCh), 0);
  EXPECT_EQ(test::drain(pair.peer), first);
  // This is built only after the first SETUP, so its "{N}" is one higher than in the first
  // request.
  const std::string second = expect(
      "SETUP rtsp://192.168.0.10:5445/audio RTSP/1.0\r\nCSeq: {N}\r\n"
      "Transport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n" +
      kUa + "\r\n");
  ASSERT_EQ(session.SETUP(kCh), 0);
  EXPECT_EQ(test::drain(pair.peer), second);
  // After two SETUPs the cursor equals field_count, 2.
  EXPECT_EQ(session.state().withChannel(kCh, [](ChannelRecords& r) { return r.m_sdp.cur_field; }), 2);
  EXPECT_EQ(session.state().lastCommand(kCh), kCmdSetup);
}

// The table covers three requests longer than the send buffer and one address holding CR LF. Each
// must return -1, send nothing, clear the pending kind and leave the CSeq untouched.
TEST_F(RequestTest, RequestsThatWouldNotFitOrCouldChangeTheRequestAreRefused) {
  // The OPTIONS text without its address is 85 bytes with a one-digit CSeq. A 240-character
  // address makes 325 bytes, well past 260.
  const std::string longAddr(240, 'a');
  struct Case {
    const char* name;
    std::string addr;
    std::function<int(DvrSession&)> send;
  } cases[] = {
      {"OPTIONS, long address", longAddr, [](DvrSession& s) { return s.OPTION(kCh); }},
      {"PLAY, long address", longAddr, [](DvrSession& s) { return s.PLAY(kCh); }},
      {"ASK_LOGIN, long address", std::string(150, 'b'),
       [](DvrSession& s) { return s.GET_PARAMETER(kCh, ASK_LOGIN); }},
      {"address with a line break", "10.0.0.1\r\nX-Injected: 1",
       [](DvrSession& s) { return s.DESCRIBE(kCh); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session.state().setDvrAddr(c.addr);
    // The kind is set to kCmdSetup first so that the check below shows the refusal resetting it to
    // kCmdNone.
    session.state().setLastCommand(kCh, kCmdSetup);
    // A refused request must not use up a CSeq value.
    const std::uint32_t seq = session.state().rtspSeq(kCh);
    EXPECT_EQ(c.send(session), -1);
    EXPECT_EQ(test::drain(pair.peer), "") << "nothing may be sent";
    EXPECT_EQ(session.state().lastCommand(kCh), kCmdNone);
    EXPECT_EQ(session.state().rtspSeq(kCh), seq);
  }
  // A request that exactly fills the 260 bytes is still sent whole.
  const std::string fixed = "OPTIONS rtsp:// RTSP/1.0\r\nCSeq: 1\r\n" + kUa + "\r\n";
  // Zeroing the counter makes the next CSeq 1, the single digit that `fixed` assumes.
  session.state().sender(kCh).m_rtsp_seq = 0;
  // 260 - 85 = 175 characters, so the built request is exactly kSendBufferSize bytes.
  session.state().setDvrAddr(std::string(kSendBufferSize - fixed.size(), 'c'));
  EXPECT_EQ(session.OPTION(kCh), 0);
  EXPECT_EQ(test::drain(pair.peer).size(), kSendBufferSize);
}

TEST_F(RequestTest, CSeqKeepsGrowingAcrossSessions) {
  // Sends OPTIONS on channel 0 and reads back the number after "CSeq: ". std::stoul stops at the
  // "\r". The socket is set on each call so that it is in place after every resetForSession.
  auto sentCSeq = [&] {
    session.state().setSocket(0, pair.local);
    EXPECT_EQ(session.OPTION(0), 0);
    const std::string text = test::drain(pair.peer);
    const auto p = text.find("CSeq: ");
    return std::stoul(text.substr(p + 6));
  };
  session.resetForSession(kStreamLive);
  const auto a = sentCSeq();
  const auto b = sentCSeq();
  session.resetForSession(kStreamLive);
  const auto c = sentCSeq();
  // Within one session the CSeq moves by exactly one. Across a reset it only has to keep growing,
  // not restart.
  EXPECT_EQ(b, a + 1);
  EXPECT_GT(c, b);
}

TEST_F(RequestTest, FailedSendsReportByKind) {
  // No socket: the builders fail with -1, GET_PARAMETER with -2 leaving the kind alone.
  session.state().setSocket(kCh, -1);
  // A GET_PARAMETER that cannot be sent must leave this kind as it was.
  session.state().setLastCommand(kCh, kCmdPlay);
  EXPECT_EQ(session.GET_PARAMETER(kCh, ASK_KEEPALIVE), -2);
  EXPECT_EQ(session.state().lastCommand(kCh), kCmdPlay);
  EXPECT_EQ(session.DESCRIBE(kCh), -1);
  EXPECT_EQ(session.state().lastCommand(kCh), kCmdNone);
  // A channel index of kChannels is refused with -2 by GET_PARAMETER, and a negative one with -1
  // by OPTION.
  EXPECT_EQ(session.GET_PARAMETER(kChannels, ASK_KEEPALIVE), -2);
  EXPECT_EQ(session.OPTION(-1), -1);
}

TEST_F(RequestTest, TcpSendRefusesWithoutTouchingTheSocketOnceTheSessionFailed) {
  const std::uint8_t bytes[] = {'x', 'y'};
  // With fd -1, tcpSend refuses with -2.
  EXPECT_EQ(session.tcpSend(-1, bytes, sizeof bytes), -2);
  // Once the session has failed, even a good socket is refused. The builders then report -1.
  session.state().failSession(-3);
  EXPECT_EQ(session.tcpSend(pair.local, bytes, sizeof bytes), -2);
  EXPECT_EQ(session.OPTION(kCh), -1);
  // The 50 ms wait gives any late write time to arrive before nothing is asserted.
  EXPECT_EQ(test::drain(pair.peer, 50), "");
  // Clearing the failure lets the same socket send again.
  session.state().resetFailure();
  EXPECT_EQ(session.tcpSend(pair.local, bytes, sizeof bytes), 0);
  EXPECT_EQ(test::drain(pair.peer), "xy");
}

TEST_F(RequestTest, ASendToAClosedPeerFailsTheSession) {
  close(pair.peer);
  // The peer is marked -1 so that the SocketPair destructor does not close it a second time.
  pair.peer = -1;
  const std::uint8_t bytes[] = {'x'};
  EXPECT_EQ(session.tcpSend(pair.local, bytes, sizeof bytes), -2);
  // The failed write is recorded as the session's error, -2.
  EXPECT_EQ(session.state().lastErrno(), -2);
}

}  // namespace
}  // namespace vyx
