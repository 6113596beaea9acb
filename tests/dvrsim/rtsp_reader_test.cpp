// The request splitter of the simulator: units as a tolerant DVR sees them.
#include "rtsp_reader.h"

#include <gtest/gtest.h>

#include "options.h"

namespace vyx::dvrsim {
namespace {

// Copies the characters as raw bytes, so inputs built with an explicit length keep their embedded
// NUL bytes.
std::vector<std::uint8_t> bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

// Drains every unit the reader can split into one text, so a case compares the whole sequence at
// once. Each token ends with a space, which is why every expected string ends with one.
std::string describeUnits(RtspReader& r) {
  std::string out;
  while (auto u = r.next()) {
    switch (u->kind) {
      case RtspUnit::Kind::Request:
        // cseq() gives -1 when no usable CSeq was read, as the cases without a CSeq line and the
        // one past 32 bits expect.
        out += "req:" + u->method + "(" + std::to_string(u->cseq()) + "," + std::to_string(u->body.size()) +
               ") ";
        break;
      case RtspUnit::Kind::Interleaved:
        out += "$" + std::to_string(u->interleavedChannel) +
               (u->emptyRtcp ? "(ka) " : "(" + std::to_string(u->body.size()) + ") ");
        break;
      case RtspUnit::Kind::Skipped:
        out += "skip:" + std::to_string(u->skipped) + " ";
        break;
      case RtspUnit::Kind::Invalid:
        out += "invalid ";
        break;
    }
  }
  return out;
}

TEST(DvrSimRtspReader, SplitsUnitsLikeATolerantDvr) {
  // Both strings are built with explicit lengths because they hold NUL bytes; the expectations
  // read ka as an empty keep-alive on channel 1 and rr as a channel-1 frame of 8 body bytes.
  const std::string ka("\x24\x01\x00\x04", 4);
  const std::string rr =
      std::string("\x24\x01\x00\x08", 4) + std::string("\x81\xc9\x00\x01\x00\x00\x00\x01", 8);
  // The body case shows Content-Length taking exactly four bytes, "VYXC", after which the rest is
  // a request with no CSeq (-1); 4294967295 still fits as a CSeq while 4294967296 does not; four
  // junk bytes become one skipped unit; a huge Content-Length is Invalid at once instead of
  // awaited.
  struct Case {
    const char* name;
    std::string input;
    std::string units;
  } cases[] = {
      {"empty RTCP keep-alive, then a request", ka + "OPTIONS rtsp://a RTSP/1.0\r\nCSeq: 5\r\n\r\n",
       "$1(ka) req:OPTIONS(5,0) "},
      {"empty RTCP keep-alive alone", ka, "$1(ka) "},
      {"a real receiver report", rr, "$1(8) "},
      {"LF line ends", "OPTIONS rtsp://a RTSP/1.0\nCSeq: 2\n\n", "req:OPTIONS(2,0) "},
      {"CSeq of ten digits (a 32-bit counter)", "OPTIONS rtsp://a RTSP/1.0\r\nCSeq: 4294967295\r\n\r\n",
       "req:OPTIONS(4294967295,0) "},
      {"CSeq past 32 bits", "OPTIONS rtsp://a RTSP/1.0\r\nCSeq: 4294967296\r\n\r\n", "req:OPTIONS(-1,0) "},
      {"body by Content-Length",
       "GET_PARAMETER rtsp://a RTSP/1.0\r\nCSeq: 3\r\nContent-Length: 4\r\n\r\nVYXCOPTIONS x "
       "RTSP/1.0\r\n\r\n",
       "req:GET_PARAMETER(3,4) req:OPTIONS(-1,0) "},
      {"garbage before a request", std::string("\x01\x02zz", 4) + "PLAY x RTSP/1.0\r\nCSeq: 9\r\n\r\n",
       "skip:4 req:PLAY(9,0) "},
      {"body too large", "SETUP x RTSP/1.0\r\nContent-Length: 9999999\r\n\r\n", "invalid "},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // A fresh reader per case, fed in one append, so no case sees bytes left over from another.
    RtspReader r;
    auto b = bytes(tc.input);
    r.append(b.data(), b.size());
    EXPECT_EQ(describeUnits(r), tc.units);
  }
}

TEST(DvrSimRtspReader, WaitsForIncompleteUnits) {
  RtspReader r;
  const std::string req =
      "GET_PARAMETER rtsp://a RTSP/1.0\r\nCSeq: 3\r\nContent-Length: 20\r\n\r\n" + std::string(20, 'x');
  for (std::size_t i = 0; i < req.size(); ++i) {
    r.append(reinterpret_cast<const std::uint8_t*>(&req[i]), 1);
    auto u = r.next();
    // True only at the last index, so a unit produced early or a missing final unit both fail and
    // name the byte reached.
    ASSERT_EQ(u.has_value(), i + 1 == req.size()) << "after byte " << i;
  }
  // With the request consumed, a head of exactly kMaxHead bytes and no line end is reported
  // Invalid rather than awaited.
  std::string head(RtspReader::kMaxHead, 'A');
  r.append(reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
  auto u = r.next();
  ASSERT_TRUE(u);
  EXPECT_EQ(u->kind, RtspUnit::Kind::Invalid);
}

TEST(DvrSimRtspReader, ChannelOfUrl) {
  // The key is matched in either letter case and text after the number is ignored; a missing
  // number or a missing key gives -1.
  EXPECT_EQ(channelOfUrl("rtsp://192.0.2.4/Live/Channel=3"), 3);
  EXPECT_EQ(channelOfUrl("rtsp://192.0.2.4:5445/Live/channel=15/video"), 15);
  EXPECT_EQ(channelOfUrl("rtsp://192.0.2.4/Live/Channel="), -1);
  EXPECT_EQ(channelOfUrl("rtsp://192.0.2.4"), -1);
}

TEST(DvrSimCommandLine, FaultsAndCommandLine) {
  std::string error;
  // Fault kind before the colon, then comma-separated key=value options.
  auto f = parseFault("garbage:channel=2,after=100,for=300,count=3", &error);
  ASSERT_TRUE(f) << error;
  EXPECT_EQ(f->kind, FaultKind::Garbage);
  EXPECT_EQ(f->channel, 2);
  EXPECT_EQ(f->afterMs, 100);
  EXPECT_EQ(f->forMs, 300);
  EXPECT_EQ(f->count, 3);
  EXPECT_EQ(parseFault("huge-content-length", &error)->method, "DESCRIBE");
  for (const char* bad :
       {"nonsense", "garbage:channel=16", "garbage:count=0", "seq-gap:after", "seq-gap:x=1"})
    EXPECT_FALSE(parseFault(bad, &error)) << bad;

  const char* argv[] = {"vyx-dvrsim",
                        "--open",
                        "--port=0",
                        "--size",
                        "1280x720",
                        "--user",
                        "guest:42",
                        "--login-result",
                        "-4",
                        "--clock",
                        "2010-01-01T00:00:00",
                        "--fault",
                        "seq-gap:count=2"};
  // 13 is the count of argv including the program name; options take their value from the next
  // argument or after "=".
  auto p = parseCommandLine(13, argv);
  ASSERT_EQ(p.error, "");
  EXPECT_TRUE(p.options.open);
  EXPECT_EQ(p.options.port, 0);
  EXPECT_EQ(p.options.width, 1280);
  ASSERT_EQ(p.options.users.size(), 1u);
  EXPECT_EQ(p.options.users[0].id, "guest");
  EXPECT_EQ(p.options.forcedLoginResult, -4);
  EXPECT_EQ(p.options.dvrClock, 1262304000);
  ASSERT_EQ(p.options.faults.size(), 1u);
  EXPECT_EQ(p.options.faults[0].count, 2);

  const char* rec[] = {"vyx-dvrsim", "--recorded-days", "2010-01-01,2010-02-28", "--recording",
                       "2010-03-01T06:00:00/2010-03-01T07:30:00@0x5", "--dls",
                       "2010-03-28T01:00:00/2010-10-31T01:00:00"};
  p = parseCommandLine(7, rec);
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.options.recordedDays, (std::vector<std::int64_t>{1262304000, 1267315200}));
  ASSERT_EQ(p.options.recordings.size(), 1u);
  // These two are 5400 seconds apart, the ninety minutes between the recording's begin and end
  // texts; the mask after "@" is kept as given.
  EXPECT_EQ(p.options.recordings[0].begin, 1267423200);
  EXPECT_EQ(p.options.recordings[0].end, 1267428600);
  EXPECT_EQ(p.options.recordings[0].channelMask, 0x5);
  EXPECT_EQ(p.options.dlsBegin, 1269738000);
  EXPECT_EQ(p.options.dlsEnd, 1288486800);
  const char* none[] = {"vyx-dvrsim", "--recorded-days", "none"};
  // "none" yields an empty list.
  EXPECT_EQ(parseCommandLine(3, none).options.recordedDays, std::vector<std::int64_t>{});

  for (std::vector<const char*> bad : {std::vector<const char*>{"x", "--size", "703x480"},
                                       {"x", "--max-channel", "17"},
                                       {"x", "--port"},
                                       {"x", "--keepalive-reply-length", "33"},
                                       {"x", "--recorded-days", "2010-13-01"},
                                       {"x", "--recorded-days", "2010-01-01,"},
                                       {"x", "--recording", "2010-01-02T00:00:00/2010-01-01T00:00:00"},
                                       {"x", "--recording", "2010-01-01T00:00:00/2010-01-02T00:00:00@0"},
                                       {"x", "--dls", "2010-01-01T00:00:00"}}) {
    // bad[1] names the option in a failure message; each list holds one value the parser must
    // refuse, such as a missing value, an out-of-range number, an end before its begin, a zero
    // mask, or a range without its end.
    EXPECT_NE(parseCommandLine(static_cast<int>(bad.size()), bad.data()).error, "") << bad[1];
  }
}

}  // namespace
}  // namespace vyx::dvrsim
