// The playback session's side of the wire over local socket pairs: the bytes
// of ASK_SEARCHTRANSFER in both forms, what the receive loop does with the
// playback replies and sender reports, and how a loop that ends by itself
// ends the session.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "common/byte_order.h"
#include "playback/playback_reply_handler.h"
#include "playback/playback_requests.h"
#include "playback/playback_state.h"
#include "recording_playback_panel.h"
#include "session/keepalive_loop.h"
#include "session_test_support.h"

namespace vyx {
namespace {

using Outcome = ReplyOutcome;

class PlaybackWire : public ::testing::Test {
 protected:
  PlaybackWire()
      : handler(session, panel, play, [this] { ++allPlaying; }) {
    session.resetForSession(kStreamPlayback);
    session.state().setConnectionSettings("127.0.0.1", 5445, "admin", "1111");
  }
  ~PlaybackWire() override {
    for (int ch = 0; ch < kChannels; ++ch) session.state().setSocket(ch, -1);
  }
  // Gives channel `ch` the local end of a socket pair; returns the DVR's end.
  int connect(int ch) {
    pairs.push_back(std::make_unique<test::SocketPair>());
    session.state().setSocket(ch, pairs.back()->local);
    return pairs.back()->peer;
  }
  ReplyStep reply(int ch, const std::string& bytes, int channels = 4) {
    return handler.onReply(ch, ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                           channels);
  }
  // A GET_PARAMETER reply carrying a control body of `length` bytes with
  // reply code, result and fields at 20.
  static std::string controlReply(int code, int result, const std::string& fields, std::size_t length = 0) {
    std::string body(std::max(length, 20 + fields.size()), '\0');
    body.replace(0, 4, "VYXC");
    putLe32(reinterpret_cast<std::uint8_t*>(body.data()) + 4, static_cast<std::uint32_t>(body.size()));
    body[8] = static_cast<char>(code);
    body[16] = static_cast<char>(result);
    body.replace(20, fields.size(), fields);
    return "RTSP/1.0 200 OK\r\nCSeq: 9\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  static std::string le32(std::uint32_t v) {
    std::string s(4, '\0');
    putLe32(reinterpret_cast<std::uint8_t*>(s.data()), v);
    return s;
  }
  // An RTCP sender report whose NTP seconds are `t` (since 1970).
  static std::string senderReport(std::uint32_t t) {
    std::string r(28, '\0');
    r[0] = static_cast<char>(0x80);
    r[1] = static_cast<char>(200);
    const std::uint32_t ntp = t + PlaybackReplyHandler::kNtpTo1970;
    for (int i = 0; i < 4; ++i) r[static_cast<std::size_t>(8 + i)] = static_cast<char>(ntp >> (24 - 8 * i));
    return r;
  }

  DvrSession session;
  test::RecordingPlaybackPanel panel;
  PlaybackState play;
  int allPlaying = 0;
  PlaybackReplyHandler handler;
  std::vector<std::unique_ptr<test::SocketPair>> pairs;
};

// ASK_SEARCHTRANSFER by protocol version: the 28-byte record up to version 7,
// the 36-byte one with channel_mask above it; the pause carries no start time
// (old form) or no channel mask (new form); the same play is cmd 0.
TEST_F(PlaybackWire, SearchTransferBytesOfBothForms) {
  struct Case {
    int version, code, cmd;
    std::uint32_t time, mask;
    std::uint32_t length;
    std::uint8_t versionByte;
    std::uint32_t begin, wireMask;
  };
  const std::uint32_t T = 1765843200;  // 2025-12-16 00:00:00
  const Case cases[] = {
      {6, 1, 1, T, 0xF, 28, 6, T, 0},         // play from a time
      {6, 1, 0, T, 0xF, 28, 6, T, 0},         // same play: cmd 0, new time
      {6, 16, 16, T, 0xF, 28, 6, 0, 0},       // pause: no start time
      {4, 11, 11, 0, 0xF, 28, 1, 0, 0},       // before version 5 the record says version 1
      {8, 1, 1, T, 0x5, 36, 8, T, 0x5},       // new form with the mask
      {8, 16, 16, 0, 0xFFFF, 36, 8, 0, 0},    // pause: mask 0
      {8, 17, 17, 0, 0xFFFF, 36, 8, 0, 0xFFFF},  // REW X32
  };
  const int peer = connect(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " code " << c.code << " cmd " << c.cmd);
    session.state().setProtVersion(c.version);
    ASSERT_EQ((SearchTransferRequest{0, c.code, c.cmd, c.time, c.mask}.send(session)), 0);
    const std::string out = test::drain(peer, 500);
    ASSERT_NE(out.find("GET_PARAMETER "), std::string::npos) << out;
    const std::size_t at = out.find("VYXC");
    ASSERT_NE(at, std::string::npos);
    const ByteView body(reinterpret_cast<const std::uint8_t*>(out.data()) + at, out.size() - at);
    EXPECT_EQ(body.size(), c.length);
    EXPECT_EQ(body.le32(4), c.length);
    EXPECT_EQ(body.u8(8), ASK_SEARCHTRANSFER);
    EXPECT_EQ(body.u8(10), c.versionByte);
    EXPECT_EQ(body.le32(16), c.begin);
    EXPECT_EQ(body.le32(20), 0u) << "end_time";
    EXPECT_EQ(body.u8(24), c.cmd);
    if (c.length == 36) {
      EXPECT_EQ(body.le32(28), c.wireMask);
    }
  }
}

// Sender reports move a channel's playback time only while playing, one hour
// later inside the day's daylight-saving window (bounds excluded).
TEST_F(PlaybackWire, SenderReportTimeByPlayStateAndDaylightSaving) {
  const std::int32_t B = 1700000000, E = B + 7200;
  session.state().withChannel(0, [&](ChannelRecords& r) {
    r.m_loginfoParam.dls_begin = B;
    r.m_loginfoParam.dls_end = E;
  });
  struct Case {
    int code;
    std::uint32_t t;
    std::int32_t shown;
  };
  const Case cases[] = {
      {play::kPlay, B - 10, B - 10},  {play::kPlay, B, B},          {play::kPlay, B + 1, B + 1 + 3600},
      {play::kRew8, E - 1, E - 1 + 3600}, {play::kPlay, E, E},     {play::kStepForward, B + 5, B + 5 + 3600},
      {play::kPaused, B - 10, 0},     {play::kStopped, B - 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " t " << c.t);
    play.exchangeSpeed(c.code);
    play.clearTimes();
    const std::string sr = senderReport(c.t);
    handler.onRtcp(3, ByteView(reinterpret_cast<const std::uint8_t*>(sr.data()), sr.size()));
    EXPECT_EQ(play.time(3), c.shown);
  }
  // Truncated or other packets are not read.
  play.exchangeSpeed(play::kPlay);
  play.clearTimes();
  const std::string sr = senderReport(B - 10);
  handler.onRtcp(3, ByteView(reinterpret_cast<const std::uint8_t*>(sr.data()), 11));
  std::string rr = sr;
  rr[1] = static_cast<char>(201);
  handler.onRtcp(3, ByteView(reinterpret_cast<const std::uint8_t*>(rr.data()), rr.size()));
  EXPECT_EQ(play.time(3), 0);
}

// A window that reaches the last second the 32-bit time holds: the hour is
// added without overflow, and a report it would carry past that second is
// not shown.
TEST_F(PlaybackWire, DaylightHourAtTheEndOfThe32BitTime) {
  constexpr std::int32_t kLast = std::numeric_limits<std::int32_t>::max();
  session.state().withChannel(0, [&](ChannelRecords& r) {
    r.m_loginfoParam.dls_begin = kLast - 7200;
    r.m_loginfoParam.dls_end = kLast;
  });
  play.exchangeSpeed(play::kPlay);
  const auto report = [&](std::uint32_t t) {
    const std::string sr = senderReport(t);
    handler.onRtcp(2, ByteView(reinterpret_cast<const std::uint8_t*>(sr.data()), sr.size()));
    return play.time(2);
  };
  EXPECT_EQ(report(kLast - 3601), kLast - 1);
  EXPECT_EQ(report(kLast - 3600), kLast);
  play.clearTimes();
  EXPECT_EQ(report(kLast - 10), 0) << "an hour later would not fit: not shown";
  EXPECT_EQ(report(kLast), kLast) << "the window's end is outside it";
}

// The calendar's answers go to the panel: the day mask of channel 0 and the
// day's daylight-saving window.
TEST_F(PlaybackWire, CalendarRepliesReachThePanel) {
  session.state().setLastCommand(0, kCmdGetParameter);
  EXPECT_EQ(reply(0, controlReply(REPLY_STORLOGDATE, 0, le32(5))).outcome, Outcome::Consumed);
  const std::string dls = le32(1700000000) + le32(1700007200) + std::string(750, '\x01');
  EXPECT_EQ(reply(0, controlReply(REPLY_STORLOGINFO, 0, dls)).outcome, Outcome::Consumed);
  // A body cut short reads as far as it goes.
  EXPECT_EQ(reply(0, controlReply(REPLY_STORLOGINFO, 0, le32(9))).outcome, Outcome::Consumed);
  EXPECT_EQ(panel.dayMasks(), std::vector<std::uint32_t>{5});
  const auto lines = panel.timeLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].begin, 1700000000);
  EXPECT_EQ(lines[0].end, 1700007200);
  EXPECT_EQ(lines[1].begin, 9);
  EXPECT_EQ(lines[1].end, 0);
}

// After a further channel's login only PLAY follows (no live transfer); its
// reply, once every other channel plays, pauses and starts the send loop, once.
TEST_F(PlaybackWire, LoginLeadsToPlayAndTheLastPlayReplyToThePause) {
  const int peer = connect(1);
  session.state().setLastCommand(1, kCmdGetParameter);
  EXPECT_EQ(reply(1, controlReply(REPLY_LOGIN, 0, "", 24), 2).outcome, Outcome::Consumed);
  const std::string out = test::drain(peer, 500);
  EXPECT_EQ(out.find("PLAY rtsp://127.0.0.1/Playback/Channel=1 RTSP/1.0\r\n"), 0u) << out;
  EXPECT_EQ(out.find("VYXC"), std::string::npos) << "no control command after the login";

  session.state().handshakeDone(0);  // channel 0 plays (the driver)
  session.state().setLastCommand(1, kCmdPlay);
  EXPECT_EQ(reply(1, "RTSP/1.0 200 OK\r\nCSeq: 5\r\n\r\n", 2).outcome, Outcome::Consumed);
  EXPECT_EQ(reply(1, "RTSP/1.0 200 OK\r\nCSeq: 5\r\n\r\n", 2).outcome, Outcome::Consumed);
  EXPECT_EQ(allPlaying, 1);
}

// A refused login on a further channel ends the loop with its text (the loop
// then ends the session with it).
TEST_F(PlaybackWire, RefusedLoginOnAFurtherChannelEndsTheLoop) {
  struct Case {
    int result;
    const char* text;
  };
  for (const Case& c : {Case{-9, "Device not ready..."}, Case{-6, "Another user access"}, Case{-42, "Unsupported DVR"}}) {
    SCOPED_TRACE(c.result);
    session.resetForSession(kStreamPlayback);
    session.state().setLastCommand(2, kCmdGetParameter);
    EXPECT_EQ(reply(2, controlReply(REPLY_LOGIN, c.result, "")).outcome, Outcome::EndLoop);
    EXPECT_EQ(session.state().errorString(), c.text);
    EXPECT_EQ(session.state().loginCount(), 0u);
  }
}

}  // namespace
}  // namespace vyx
