// Each rule of the protocol broken on purpose, one request at a time: the
// strict simulator counts it under its kind, names it in the request log and
// refuses the request as a DVR does; the lenient one counts and logs it the
// same and obeys as before. A test fixture hears of errors nobody took.
#include <gtest/gtest.h>

#include <functional>

#include "dvrsim.h"
#include "raw_client.h"
#include "sim_fixture.h"

namespace vyx::dvrsim::test {
namespace {

using namespace std::chrono_literals;
using Kind = ProtocolErrorKind;

constexpr int kCseq = 50;                         // the deviant request
constexpr std::uint32_t kJan1 = 1262304000;       // 2010-01-01 00:00:00 UTC
constexpr std::uint32_t kJan2 = kJan1 + 86400;    // midnight, but not of a 1st
constexpr std::uint32_t kJan1At1 = kJan1 + 3600;  // 01:00

// How the connection is prepared before the deviant request.
enum class Setup {
  None,       // connected, nothing sent
  Live0,      // logged in on channel 0, Live path
  Live1,      // logged in on channel 1, Live path
  Playback0,  // logged in on channel 0, Playback path (a playback session)
};

struct Peer {
  int channel = 0;
  std::string session;  // the connection's own
};

using Params = std::vector<std::pair<std::size_t, std::uint8_t>>;

Params le32At(std::size_t off, std::uint32_t v) {
  return {{off, static_cast<std::uint8_t>(v)},
          {off + 1, static_cast<std::uint8_t>(v >> 8)},
          {off + 2, static_cast<std::uint8_t>(v >> 16)},
          {off + 3, static_cast<std::uint8_t>(v >> 24)}};
}

Params operator+(Params a, const Params& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A control command of the peer, as the client sends it unless the row says
// otherwise: the URL's channel, the envelope's length field and version byte.
struct Control {
  int code;
  std::uint32_t length;
  Params params;
  int urlChannel = -1;            // -1: the peer's
  std::int64_t lengthField = -1;  // -1: the body's
  int version = 8;
};

std::vector<std::uint8_t> requestBytes(const Peer& p, const Control& c) {
  auto body = vyxcBody(c.code, c.length, sessionValue(p.session), c.params, c.version);
  if (c.lengthField >= 0) {
    const auto f = le32At(4, static_cast<std::uint32_t>(c.lengthField));
    for (auto [off, v] : f) body[off] = v;
  }
  const std::string head = getParameterHead(c.urlChannel >= 0 ? c.urlChannel : p.channel, kCseq,
                                            p.session.empty() ? "0" : p.session, body.size());
  std::vector<std::uint8_t> bytes(head.begin(), head.end());
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

std::vector<std::uint8_t> textBytes(const std::string& text) {
  return {text.begin(), text.end()};
}

struct Row {
  const char* name;
  Kind kind;
  Setup setup;
  std::function<std::vector<std::uint8_t>(const Peer&)> request;
  // The answer of each mode: the status line, "0xRR result=N" for a control
  // reply (its code and result), or "none".
  const char* strict;
  const char* lenient;
};

std::string describeReply(const Reply& r) {
  if (r.body.size() >= 17 && std::string(r.body.begin(), r.body.begin() + 4) == "VYXC") {
    char b[32];
    std::snprintf(b, sizeof b, "0x%02x result=%d", r.body[8], static_cast<std::int8_t>(r.body[16]));
    return b;
  }
  return r.statusLine();
}

// The answer to the deviant request: an OPTIONS sent behind it shows that
// nothing came before its own reply when the DVR ignored the request.
std::string answerOf(RawClient& c) {
  c.send(request("OPTIONS rtsp://127.0.0.1 RTSP/1.0", kCseq + 1));
  std::string answer = "none";
  for (int i = 0; i < 4; ++i) {
    auto r = c.reply(5s);
    if (!r) return "no reply to the OPTIONS behind it";
    const std::string cseq = r->header("CSeq").value_or("");
    if (cseq == std::to_string(kCseq + 1)) return answer;
    if (cseq == std::to_string(kCseq)) answer = describeReply(*r);
  }
  return "too many replies";
}

const Row kRows[] = {
    {"envelope constant byte 9 not 1", Kind::BadEnvelope, Setup::Live0,
     [](const Peer& p) {
       Control c{0x25, 20, {{16, 3}, {17, 1}}};
       auto b = requestBytes(p, c);
       b[b.size() - 20 + 9] = 0;
       return b;
     },
     "0x26 result=-1", "0x26 result=0"},
    {"body without the envelope", Kind::BadEnvelope, Setup::Live0,
     [](const Peer& p) {
       auto b = textBytes(getParameterHead(p.channel, kCseq, p.session, 8));
       b.insert(b.end(), {'V', 'Y', 'X', 'C', 8, 0, 0, 0});
       return b;
     },
     "RTSP/1.0 200 OK", "RTSP/1.0 200 OK"},
    {"length field differs from the body", Kind::EnvelopeLength, Setup::Live0,
     [](const Peer& p) {
       return requestBytes(p, {0x25, 20, {{16, 3}}, -1, 24});
     },
     "0x26 result=-1", "0x26 result=0"},
    {"keep-alive of 20 bytes", Kind::EnvelopeLength, Setup::Live0,
     [](const Peer& p) {
       return requestBytes(p, {0x13, 20, {}});
     },
     "0x14 result=-1", "0x14 result=0"},
    {"old search form at version 8", Kind::EnvelopeLength, Setup::Playback0,
     [](const Peer& p) {
       return requestBytes(p, {0x19, 28, Params{{24, 16}}});
     },
     "0x20 result=-1", "0x20 result=0"},
    {"version byte 7 at version 8", Kind::VersionByte, Setup::Live0,
     [](const Peer& p) {
       return requestBytes(p, {0x13, 16, {}, -1, -1, 7});
     },
     "0x14 result=-1", "0x14 result=0"},
    {"PTZ before login", Kind::BeforeLogin, Setup::None,
     [](const Peer& p) {
       return requestBytes(p, {0x25, 20, {{16, 3}, {17, 1}}});
     },
     "0x26 result=-1", "0x26 result=0"},
    {"unknown control code", Kind::UnknownCode, Setup::Live0,
     [](const Peer& p) {
       return requestBytes(p, {0x40, 20, {}});
     },
     "RTSP/1.0 200 OK", "RTSP/1.0 200 OK"},
    {"control request without its body", Kind::UnknownCode, Setup::Live0,
     [](const Peer& p) { return textBytes(getParameterHead(p.channel, kCseq, p.session, 0)); },
     "RTSP/1.0 200 OK", "RTSP/1.0 200 OK"},
    {"unknown method", Kind::UnknownCode, Setup::Live0,
     [](const Peer&) { return textBytes(request("RECORD rtsp://127.0.0.1/Live/Channel=0 RTSP/1.0", kCseq)); },
     "RTSP/1.0 501 Not Implemented", "RTSP/1.0 501 Not Implemented"},
    {"search cmd 6, no play state", Kind::UnknownCode, Setup::Playback0,
     [](const Peer& p) {
       return requestBytes(p, {0x19, 36, Params{{24, 6}} + le32At(28, 1)});
     },
     "0x20 result=-1", "0x20 result=-1"},
    {"recorded days on channel 1", Kind::SearchChannel, Setup::Live1,
     [](const Peer& p) {
       return requestBytes(p, {0x21, 20, le32At(16, kJan1)});
     },
     "0x22 result=-1", "0x22 result=0"},
    {"play with channel mask 0", Kind::ZeroChannelMask, Setup::Playback0,
     [](const Peer& p) {
       return requestBytes(p, {0x19, 36, le32At(16, kJan1) + Params{{24, 1}}});
     },
     "0x20 result=-1", "0x20 result=0"},
    {"recorded days of a 2nd", Kind::NotMidnight, Setup::Live0,
     [](const Peer& p) {
       return requestBytes(p, {0x21, 20, le32At(16, kJan2)});
     },
     "0x22 result=-1", "0x22 result=0"},
    {"time line at 01:00", Kind::NotMidnight, Setup::Live0,
     [](const Peer& p) {
       return requestBytes(p, {0x23, 20, le32At(16, kJan1At1)});
     },
     "0x24 result=-1", "0x24 result=0"},
    {"live PLAY without Range", Kind::PlayRange, Setup::Live0,
     [](const Peer& p) {
       return textBytes(
           request("PLAY rtsp://127.0.0.1/Live/Channel=0 RTSP/1.0", kCseq, {"Session: " + p.session}));
     },
     "RTSP/1.0 457 Invalid Range", "RTSP/1.0 200 OK"},
    {"playback PLAY with the live Range", Kind::PlayRange, Setup::Playback0,
     [](const Peer& p) {
       return textBytes(request("PLAY rtsp://127.0.0.1/Playback/Channel=0 RTSP/1.0", kCseq,
                                {"Session: " + p.session, "Range: npt=0.000-"}));
     },
     "RTSP/1.0 457 Invalid Range", "RTSP/1.0 200 OK"},
    {"head ending in LF LF", Kind::BareLf, Setup::Live0,
     [](const Peer&) { return textBytes("OPTIONS rtsp://127.0.0.1 RTSP/1.0\nCSeq: 50\n\n"); }, "none",
     "RTSP/1.0 200 OK"},
    {"keep-alive naming channel 2", Kind::ChannelMismatch, Setup::Live0,
     [](const Peer& p) {
       return requestBytes(p, {0x13, 16, {}, 2});
     },
     "0x14 result=-1", "0x14 result=0"},
    {"DESCRIBE of channel 1 on channel 0", Kind::ChannelMismatch, Setup::Live0,
     [](const Peer&) {
       return textBytes(
           request("DESCRIBE rtsp://127.0.0.1/Live/Channel=1 RTSP/1.0", kCseq, {"Accept: application/sdp"}));
     },
     "RTSP/1.0 400 Bad Request", "RTSP/1.0 200 OK"},
};

TEST(DvrSimStrict, EachDeviationIsCountedLoggedAndRefusedUnlessLenient) {
  for (const Row& row : kRows) {
    for (const bool strict : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + (strict ? ", strict" : ", lenient"));
      DvrSimOptions o = fastOptions();
      o.fps = 5;  // a small recording clip for the playback rows
      o.maxChannel = 2;
      o.strict = strict;
      DvrSim sim(o);
      const int port = sim.start();
      ASSERT_GT(port, 0) << sim.error();
      RawClient c(port);
      ASSERT_TRUE(c.connected());
      Peer peer;
      if (row.setup != Setup::None) {
        peer.channel = row.setup == Setup::Live1 ? 1 : 0;
        const Handshake h =
            handshake(c, port, peer.channel, "", false, row.setup == Setup::Playback0 ? "Playback" : "Live");
        ASSERT_EQ(h.loginResult, 0);
        peer.session = h.session;
        ASSERT_EQ(sim.protocolErrors().total(), 0) << "the handshake follows the protocol";
      }
      ASSERT_TRUE(c.sendBytes(row.request(peer)));
      EXPECT_EQ(answerOf(c), strict ? row.strict : row.lenient);

      const ProtocolErrors e = sim.takeProtocolErrors();
      EXPECT_EQ(e.count(row.kind), 1) << e.summary();
      EXPECT_EQ(e.total(), 1) << e.summary();
      ASSERT_EQ(e.lines.size(), 1u);
      EXPECT_NE(e.lines[0].find(std::string(" protocol-error=") + protocolErrorName(row.kind) + "("),
                std::string::npos)
          << e.lines[0];
      EXPECT_NE(e.lines[0].find(" conn=1 ch="), std::string::npos) << e.lines[0];
    }
  }
}

// The check every test against the simulator relies on: stop() reports the
// errors nobody took, with their lines, and only those.
TEST(DvrSimStrict, StopReportsTheErrorsNobodyTook) {
  std::vector<std::string> reports;
  DvrSimOptions o = fastOptions();
  o.onProtocolErrors = [&](const std::string& r) { reports.push_back(r); };
  auto provoke = [&](DvrSim& sim) {
    RawClient c(sim.port());
    c.send("OPTIONS rtsp://127.0.0.1 RTSP/1.0\nCSeq: 7\n\n");
    ASSERT_TRUE(sim.waitForRequest([](const ReceivedRequest& r) { return r.cseq == 7; }, 5s));
  };

  DvrSim taken(o);
  ASSERT_GT(taken.start(), 0);
  provoke(taken);
  EXPECT_EQ(taken.takeProtocolErrors().count(Kind::BareLf), 1);
  taken.stop();
  EXPECT_TRUE(reports.empty());

  DvrSim left(o);
  ASSERT_GT(left.start(), 0);
  provoke(left);
  left.stop();
  left.stop();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("protocol errors: 1 (bare-lf 1)"), std::string::npos) << reports[0];
  EXPECT_NE(
      reports[0].find("OPTIONS cseq=7 url=rtsp://127.0.0.1 protocol-error=bare-lf(the head ends in LF LF)"),
      std::string::npos)
      << reports[0];
}

}  // namespace
}  // namespace vyx::dvrsim::test
