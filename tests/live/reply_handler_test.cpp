// How the receive loop takes RTSP replies apart on a running session: the
// limits on heads and bodies, the handshake requests each reply leads to, and
// the start of the video once every channel is logged in. The channel's
// connection is one end of a local socket pair; the test reads the requests
// from the other end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "session/channel_receive_buffer.h"
#include "session/keepalive_loop.h"
#include "session/live_dispatch.h"
#include "session/session_reply_handler.h"
#include "session/rtsp_text.h"

namespace vyx {
namespace {

using Outcome = SessionReplyHandler::Outcome;

class ReplyHandlerTest : public ::testing::Test {
 protected:
  ReplyHandlerTest()
      : keepAlive(session),
        handler(session, ChannelReceiveBuffer::kCapacity, liveReplyHooks(session, keepAlive)) {
    session.resetForSession(kStreamLive);
    session.state().setConnectionSettings("127.0.0.1", 5445, "admin", "1111");
  }
  ~ReplyHandlerTest() override {
    keepAlive.stopTcpSendThread();
    for (int fd : peers)
      if (fd >= 0) close(fd);
    for (int ch = 0; ch < kChannels; ++ch) {
      const int s = session.state().takeSocket(ch);
      if (s >= 0) close(s);
    }
  }
  // Gives channel `ch` a connection; the test's end is returned.
  int connect(int ch) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return -1;
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    session.state().setSocket(ch, fds[0]);
    peers.push_back(fds[1]);
    return fds[1];
  }
  static std::string sent(int peer) {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(peer, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    return out;
  }
  SessionReplyHandler::Step reply(int ch, const std::string& bytes, int channels = 4) {
    return handler.onReply(ch, ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                           channels);
  }
  void pending(int ch, RtspCommand c) {
    session.state().setLastCommand(ch, c);
  }

  DvrSession session;
  KeepAliveLoop keepAlive;
  SessionReplyHandler handler;
  std::vector<int> peers;
};

TEST_F(ReplyHandlerTest, HeadLimits) {
  pending(1, kCmdOptions);
  EXPECT_EQ(reply(1, "RTSP/1.0 200 OK\r\nCSeq: 2\r\n").outcome, Outcome::Incomplete);
  // No empty line within 1,024 bytes: it can never be held in the head
  // buffer, and nothing after it on the connection can be read. Whatever the
  // request, the loop (and with it the session) ends.
  const std::string longHead = "RTSP/1.0 200 OK\r\nX-Pad: " + std::string(1100, 'p');
  for (RtspCommand c : {kCmdOptions, kCmdDescribe, kCmdGetParameter, kCmdPlay}) {
    pending(1, c);
    EXPECT_EQ(reply(1, longHead).outcome, Outcome::EndLoop) << "request kind " << c;
  }
  // A body that could never fit the receive buffer ends it at once too.
  pending(1, kCmdGetParameter);
  EXPECT_EQ(reply(1, "RTSP/1.0 200 OK\r\nContent-Length: 100000000\r\n\r\nVYXC").outcome, Outcome::EndLoop);
  EXPECT_EQ(reply(1, "RTSP/1.0 200 OK\r\nContent-Length: 36\r\n\r\nVYXC").outcome, Outcome::Incomplete);
}

TEST_F(ReplyHandlerTest, DescribeWithoutUsableBodyEndsTheHandshake) {
  const int peer = connect(2);
  pending(2, kCmdDescribe);
  const std::string head = "RTSP/1.0 200 OK\r\nCSeq: 3\r\n\r\n";
  const auto step = reply(2, head + "RTSP/1.0 200 OK\r\n");
  EXPECT_EQ(step.outcome, Outcome::EndLoop);
  EXPECT_EQ(step.consumed, head.size());
  EXPECT_EQ(reply(2, "RTSP/1.0 200 OK\r\nContent-Length: 2000\r\n\r\nv=0").outcome, Outcome::EndLoop);
  EXPECT_EQ(sent(peer), "") << "no SETUP follows";
}

TEST_F(ReplyHandlerTest, HandshakeOfAFurtherChannel) {
  const int peer = connect(1);
  pending(1, kCmdOptions);
  std::string r =
      "RTSP/1.0 200 OK\r\nCSeq: 1\r\nPublic: OPTIONS, DESCRIBE, SETUP, PLAY, GET_PARAMETER\r\n"
      "User-Agent: VYXC-006\r\n\r\n";
  auto step = reply(1, r + "$\x00");
  EXPECT_EQ(step.outcome, Outcome::Consumed);
  EXPECT_EQ(step.consumed, r.size());
  EXPECT_EQ(session.state().protVersion(), 6);
  EXPECT_TRUE(session.state().getParameterListed(1));
  EXPECT_NE(sent(peer).find("DESCRIBE rtsp://127.0.0.1/Live/Channel=1 RTSP/1.0\r\n"), std::string::npos);

  const std::string sdp =
      "v=0\r\nm=video 0 RTP/AVP 96\r\na=control:video\r\nm=audio 0 RTP/AVP 0\r\na=control:audio";
  r = "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
  EXPECT_EQ(reply(1, r.substr(0, r.size() - 3)).outcome, Outcome::Incomplete);
  step = reply(1, r);
  EXPECT_EQ(step.outcome, Outcome::Consumed);
  EXPECT_EQ(step.consumed, r.size());
  session.state().withChannel(1, [](const ChannelRecords& rec) {
    EXPECT_EQ(rec.m_sdp.field_count, 2);
    EXPECT_EQ(rtsp::textOf(rec.m_sdp.control[0]), "video");
    EXPECT_EQ(rtsp::textOf(rec.m_sdp.control[1]), "audio");
  });
  std::string out = sent(peer);
  EXPECT_NE(out.find("SETUP rtsp://127.0.0.1:5445/video RTSP/1.0\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("interleaved=0-1"), std::string::npos);

  r = "RTSP/1.0 200 OK\r\nCSeq: 3\r\nSession: 4711\r\n\r\n";
  EXPECT_EQ(reply(1, r).outcome, Outcome::Consumed);
  out = sent(peer);
  EXPECT_NE(out.find("SETUP rtsp://127.0.0.1:5445/audio RTSP/1.0\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("interleaved=2-3"), std::string::npos);
  EXPECT_EQ(rtsp::textOf(session.state().session(1)), "4711");
  // After the last stream: ASK_LOGIN.
  EXPECT_EQ(reply(1, r).outcome, Outcome::Consumed);
  out = sent(peer);
  EXPECT_NE(out.find("GET_PARAMETER rtsp://127.0.0.1/Live/Channel=1 RTSP/1.0\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("VYXC"), std::string::npos);
  EXPECT_EQ(session.state().lastCommand(1), kCmdGetParameter);
}

std::string loginReply(int result, int maxChannel) {
  std::string body(24, '\0');
  body.replace(0, 4, "VYXC");
  body[4] = 24;
  body[8] = 0x11;
  body[16] = static_cast<char>(result);
  body[17] = 100;
  body[19] = static_cast<char>(maxChannel);
  return "RTSP/1.0 200 OK\r\nCSeq: 4\r\nContent-Length: 24\r\n\r\n" + body;
}

// The video byte of the last ASK_LIVETRANSFER in `out`; -1 without one.
int lastVideo(const std::string& out) {
  const std::size_t p = out.rfind("Content-Length: 20\r\n\r\nVYXC");
  return p == std::string::npos ? -1 : out[p + 22 + 16];
}

TEST_F(ReplyHandlerTest, LoginThenPlayStartsTheVideoOfEveryChannel) {
  const int peer0 = connect(0);
  const int peer1 = connect(1);
  session.state().countLogin();  // channel 0 logged in by the driver
  session.state().handshakeDone(0);
  pending(1, kCmdGetParameter);
  EXPECT_EQ(reply(1, loginReply(0, 2), 2).outcome, Outcome::Consumed);
  EXPECT_EQ(session.state().loginCount(), 2u);
  std::string out = sent(peer1);
  EXPECT_EQ(lastVideo(out), 0) << "ASK_LIVETRANSFER with video 0";
  EXPECT_NE(out.find("PLAY rtsp://127.0.0.1/Live/Channel=1 RTSP/1.0"), std::string::npos);
  EXPECT_EQ(session.state().lastCommand(1), kCmdPlay);

  // A motion event in between is read as one and answers nothing.
  std::string motion(138, '\0');
  motion.replace(0, 4, "VYXV");
  motion[136] = 0x02;
  EXPECT_EQ(reply(1, "RTSP/1.0 200 OK\r\nContent-Length: 138\r\n\r\n" + motion, 2).outcome, Outcome::Consumed);
  EXPECT_EQ(session.state().withChannel(1, [](const ChannelRecords& r) { return r.m_pe.motion; }), 2);
  EXPECT_EQ(sent(peer0), "");
  // The first reply read after PLAY answers ASK_LIVETRANSFER: the handshake
  // still waits for PLAY's own.
  EXPECT_EQ(reply(1, "RTSP/1.0 200 OK\r\nCSeq: 5\r\n\r\n", 2).outcome, Outcome::Consumed);
  EXPECT_FALSE(session.state().isHandshakeDone(1));
  EXPECT_EQ(sent(peer0), "");
  // PLAY's reply ends it: every channel's video starts.
  EXPECT_EQ(reply(1, "RTSP/1.0 200 OK\r\nCSeq: 6\r\n\r\n", 2).outcome, Outcome::Consumed);
  EXPECT_TRUE(session.state().isHandshakeDone(1));
  for (int peer : {peer0, peer1}) EXPECT_EQ(lastVideo(sent(peer)), 1) << "video 1";
  // A late duplicate changes nothing.
  pending(1, kCmdPlay);
  EXPECT_EQ(reply(1, "RTSP/1.0 200 OK\r\nCSeq: 7\r\n\r\n", 2).outcome, Outcome::Consumed);
  EXPECT_EQ(sent(peer0), "");
}

// A channel whose handshake reply never comes is given up: its socket is
// closed and no request goes to it; the channels that finished start once no
// other is pending, without waiting for it.
TEST_F(ReplyHandlerTest, AGivenUpChannelDoesNotHoldBackTheOthers) {
  const int peer0 = connect(0);
  const int peer1 = connect(1);
  const int peer2 = connect(2);
  session.state().handshakeDone(0);
  pending(1, kCmdGetParameter);
  reply(1, loginReply(0, 3), 3);
  sent(peer1);
  reply(1, "RTSP/1.0 200 OK\r\n\r\n", 3);
  reply(1, "RTSP/1.0 200 OK\r\n\r\n", 3);
  EXPECT_TRUE(session.state().isHandshakeDone(1));
  EXPECT_EQ(sent(peer0), "") << "channel 2 is still in its handshake";

  EXPECT_TRUE(handler.giveUp(2, 3));
  EXPECT_TRUE(session.state().isGivenUp(2));
  EXPECT_EQ(session.state().socket(2), -1);
  for (int peer : {peer0, peer1}) EXPECT_EQ(lastVideo(sent(peer)), 1);
  char byte;
  EXPECT_EQ(read(peer2, &byte, 1), 0) << "nothing was sent to channel 2, and its connection is closed";
  EXPECT_FALSE(session.state().sessionFailed());
}

TEST_F(ReplyHandlerTest, RefusedLoginEndsTheLoop) {
  connect(3);
  pending(3, kCmdGetParameter);
  const auto step = reply(3, loginReply(-4, 4));
  EXPECT_EQ(step.outcome, Outcome::EndLoop);
  EXPECT_EQ(session.state().errorString(), "Max connection");
}

// A request of the handshake that cannot be sent (here: the channel has no
// connection) leaves the channel without login, so the loop ends.
TEST_F(ReplyHandlerTest, HandshakeSendFailureEndsTheLoop) {
  const std::string sdp = "v=0\r\na=control:video";
  const struct {
    const char* name;
    RtspCommand pending;
    std::string reply;
  } cases[] = {
      {"DESCRIBE after OPTIONS", kCmdOptions, "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n"},
      {"SETUP after DESCRIBE", kCmdDescribe,
       "RTSP/1.0 200 OK\r\nContent-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp},
      {"ASK_LOGIN after the last SETUP", kCmdSetup, "RTSP/1.0 200 OK\r\nSession: 1\r\n\r\n"},
      {"PLAY after the login", kCmdGetParameter, loginReply(0, 4)},
  };
  for (const auto& c : cases) {
    pending(1, c.pending);
    EXPECT_EQ(reply(1, c.reply).outcome, Outcome::EndLoop) << c.name;
  }
}

}  // namespace
}  // namespace vyx
