// Reading control replies into a channel's records: login results and
// refusals, keep-alive lengths, recorded days, the time line, motion events,
// bodies shorter than their fields, and the log lines of each reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/byte_order.h"
#include "session/control_reply_reader.h"
#include "session/rtsp_text.h"
#include "session_test_support.h"

namespace vyx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A reply body of `length` bytes with the envelope filled in.
Bytes body(int code, int result, std::size_t length, const char* magic = "VYXC") {
  // Every byte starts at 0, so any field the helper does not write reads as 0 to the reader.
  Bytes b(length, 0);
  // The magic is cut to the body's length, so bodies shorter than 4 bytes carry only part of it.
  std::copy_n(magic, std::min<std::size_t>(4, length), b.begin());
  // The envelope length goes at offset 4, little-endian, only when the whole field fits;
  // body(code, r, 24) writes 24 there, and tests may later cut the body with a smaller
  // Content-Length while this field keeps the larger value.
  if (length >= 8) putLe32(&b[4], static_cast<std::uint32_t>(length));
  if (length > 8) b[8] = static_cast<std::uint8_t>(code);
  // Only the low byte of the result is stored; -3 becomes 253, and the tests expect the reader to
  // give -3 back in ReplyResult::result.
  if (length > 16) b[16] = static_cast<std::uint8_t>(result);
  return b;
}

// The Content-Length given here may differ from the body's real size, which is how the tests feed
// bodies cut short or bodies with missing bytes.
std::string head(std::size_t contentLength) {
  return "RTSP/1.0 200 OK\r\nCSeq: 7\r\nContent-Length: " + std::to_string(contentLength) + "\r\n\r\n";
}

class ReplyReaderTest : public ::testing::Test {
 protected:
  // Every read in this fixture uses this channel, so log lines show it as "[5]", "[ch:5]" or "m_ch
  // = 5", and the motion mask bit for it is 1 << 5.
  static constexpr int kCh = 5;
  // Each test starts from a session reset for live streaming, so records and counters set by one
  // test are not seen by the next.
  void SetUp() override { state.resetForSession(kStreamLive); }
  // A new reader is built for each call, bound to the shared state and the given kind, so only
  // SessionState carries anything from one read to the next.
  ReplyResult read(ReplyReaderKind kind, const Bytes& b, std::size_t contentLength) {
    ControlReplyReader reader(state, kind);
    return reader.read(kCh, head(contentLength), ByteView(b.data(), b.size()));
  }
  // With no Content-Length given, the head announces exactly the bytes supplied.
  ReplyResult read(ReplyReaderKind kind, const Bytes& b) { return read(kind, b, b.size()); }
  SessionState state;
  test::LogCapture log;
};

TEST_F(ReplyReaderTest, LoginRefusalsBecomeTheirTexts) {
  struct Case {
    int result;
    const char* text;
    const char* loopLine;
  } cases[] = {
      {-1, "Invalid device", "Invalid device or wrong channel..."},
      {-2, "Invalid ID", "ID is incorrect..."},
      {-3, "Invalid Password", "Password is incorrect..."},
      {-4, "Max connection", "Max client connection..."},
      {-5, "Local user access", "Local priority user access..."},
      {-6, "Another user access", "Remote priority user access..."},
      {-7, "Client access off", "Client access off..."},
      {-8, "Unsupported DVR", "Unsupported DVR..."},
      {-9, "Unsupported DVR", "Unsupported DVR..."},
      {-128, "Unsupported DVR", "Unsupported DVR..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    // Both readers must give the same status, result and text, and the text is emptied first so
    // that each read has to set it again.
    for (ReplyReaderKind kind : {ReplyReaderKind::Synchronous, ReplyReaderKind::LiveLoop}) {
      state.setErrorString("");
      const ReplyResult r = read(kind, body(REPLY_LOGIN, c.result, 24));
      EXPECT_EQ(r.status, ReplyStatus::LoginRefused);
      EXPECT_EQ(r.result, c.result);
      EXPECT_EQ(state.errorString(), c.text);
    }
    // These lines are checked after both kinds have read, so each of the two spellings of "Connect
    // failed" must have been logged by one of them.
    EXPECT_TRUE(log.contains(c.loopLine));
    EXPECT_TRUE(log.contains("Connect failed... error_code : " + std::to_string(c.result)));
    EXPECT_TRUE(log.contains("Connect failed... error_code:" + std::to_string(c.result)));
  }
  // A refused login never counts toward loginCount.
  EXPECT_EQ(state.loginCount(), 0u);
  // The playback loop has its own text for -9.
  read(ReplyReaderKind::PlaybackLoop, body(REPLY_LOGIN, -9, 24));
  // The text "Unsupported DVR" from the loop above is replaced, so the playback loop sets its own
  // text rather than keeping the old one.
  EXPECT_EQ(state.errorString(), "Device not ready...");
}

TEST_F(ReplyReaderTest, AcceptedLoginFillsTheRecordAndCounts) {
  Bytes b = body(REPLY_LOGIN, 0, 24);
  b[17] = 201;   // device_type
  b[18] = 3;     // oem_type
  b[19] = 16;    // max_channel
  b[20] = 2;     // user_rights
  // A marked byte between user_rights and web_port shows that this offset is skipped.
  b[21] = 0x77;  // not read
  // web_port is taken from the little-endian bytes 22 and 23.
  putLe16(&b[22], 8080);
  // A non-zero max_relay set beforehand proves that an accepted login replaces the whole record
  // rather than merging into it.
  state.withChannel(kCh, [](ChannelRecords& r) { r.m_loginParam.max_relay = 9; });
  ASSERT_EQ(read(ReplyReaderKind::Synchronous, b).status, ReplyStatus::Handled);
  const tLOGIN_PARAM p = state.loginParam(kCh);
  EXPECT_EQ(p.device_type, 201);
  EXPECT_EQ(p.oem_type, 3);
  EXPECT_EQ(p.max_channel, 16);
  EXPECT_EQ(p.user_rights, 2);
  EXPECT_EQ(p.web_port, 8080);
  EXPECT_EQ(p.max_relay, 0) << "fields the reply does not carry are 0";
  EXPECT_EQ(p.reserved1, 0);
  EXPECT_EQ(state.loginCount(), 1u);
  EXPECT_TRUE(log.contains("[5] REPLY_LOGIN"));
  EXPECT_TRUE(log.contains("[ch:5]connect_success: 1"));
  // Every accepted login is counted, whichever reader reads it.
  read(ReplyReaderKind::LiveLoop, b);
  EXPECT_EQ(state.loginCount(), 2u);
}

TEST_F(ReplyReaderTest, KeepAliveIsCopiedByItsEnvelopeLength) {
  auto keepalive = [](std::size_t length, std::uint8_t record) {
    Bytes b = body(REPLY_KEEPALIVE, 0, length);
    putLe32(&b[20], 1000);                                         // live_time
    // Bytes 24 to 31 are copied in order; motion sits at offset 27 (value 4), sensor at 26 (value
    // 3) and record at 30.
    const std::uint8_t status[8] = {1, 2, 3, 4, 5, 6, record, 8};  // video .. reserved2
    std::copy_n(status, 8, b.begin() + 24);
    // hdd_space at offset 32 exists only in the 36-byte form.
    if (length >= 36) putLe32(&b[32], 500);  // hdd_space
    return b;
  };
  struct Case {
    std::size_t length;
    std::int32_t liveTime;
    std::int32_t hddSpace;
  } cases[] = {{36, 1000, 500}, {32, 1000, 42}, {40, 0, 42}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    state.clearKeepalives();
    // The 42 is set after clearing, so a case that does not write hdd_space shows 42 instead of 0.
    state.withChannel(kCh, [](ChannelRecords& r) { r.m_keepalive.hdd_space = 42; });
    read(ReplyReaderKind::Synchronous, keepalive(c.length, 7));
    const tKEEP_ALIVE k = state.keepalive(kCh);
    EXPECT_EQ(k.live_time, c.liveTime);
    EXPECT_EQ(k.hdd_space, c.hddSpace);
    // motion is checked only in the cases where the status bytes were copied.
    if (c.liveTime) {
      EXPECT_EQ(k.motion, 4);
    }
  }
  // The receive loops drop motion and sensor while the DVR records (record 1 or 5).
  read(ReplyReaderKind::LiveLoop, keepalive(36, 5));
  // With record 5 the live loop zeroes motion and sensor, while the synchronous reader below keeps
  // their values of 4 and 3.
  EXPECT_EQ(state.keepalive(kCh).motion, 0);
  EXPECT_EQ(state.keepalive(kCh).sensor, 0);
  read(ReplyReaderKind::Synchronous, keepalive(36, 5));
  EXPECT_EQ(state.keepalive(kCh).motion, 4);
  EXPECT_EQ(state.keepalive(kCh).sensor, 3);
}

// The channel's status as the panel hears it: nothing before the first
// keep-alive reply, then each change once (channel_status.h's table).
TEST_F(ReplyReaderTest, StatusIsPublishedOnceForEachChange) {
  std::vector<std::pair<int, ChannelStatus>> heard;
  // The listener records each publication along with the channel it was made for.
  state.setStatusListener([&](int ch, const ChannelStatus& s) { heard.emplace_back(ch, s); });
  // The status bytes are set by offset: video at 24, alarm at 29, record at 30; the other status
  // bytes stay 0, so motion in the status can only come from motion events.
  auto keepalive = [](std::size_t length, std::uint8_t video, std::uint8_t alarm, std::uint8_t record) {
    Bytes b = body(REPLY_KEEPALIVE, 0, length);
    b[24] = video;
    b[29] = alarm;
    b[30] = record;
    if (length == 36) putLe32(&b[32], 250000);
    return b;
  };
  // A motion event carries the 0x... "VYXV" magic and a 16-bit little-endian camera mask at offset
  // 136.
  auto motion = [](std::uint16_t mask) {
    Bytes b = body(0, 0, 138, "VYXV");
    putLe16(&b[136], mask);
    return b;
  };
  // The mask bit for channel 5 is 0x0020.
  const std::uint16_t mine = 1u << kCh;
  // This event is stored but not published, because no keep-alive has been seen yet; the first
  // keep-alive below then reports motion from it.
  read(ReplyReaderKind::LiveLoop, motion(mine));
  EXPECT_TRUE(heard.empty()) << "no status before a keep-alive reply";
  // Live video is marked as requested, so a keep-alive with video 0 counts as video loss.
  state.withChannel(kCh, [](ChannelRecords& r) { r.m_liveParam.video = 1; });

  struct Step {
    Bytes reply;
    bool published, motion, alarm, recording, videoLoss, hddKnown;
  };
  // Motion in the status follows this channel's bit in the last motion event: mask 1 clears it and
  // mine sets it again. Record 1 hides motion while record 3 does not, alarm 2 sets alarm, and the
  // 36-byte form makes hdd_space known.
  const Step steps[] = {
      {keepalive(32, 1, 0, 0), true, true, false, false, false, false},
      {keepalive(32, 1, 0, 0), false, true, false, false, false, false},  // nothing new
      {motion(1), true, false, false, false, false, false},               // another camera's bit
      {keepalive(36, 0, 2, 0), true, false, true, false, true, true},     // no video sent, alarm
      {motion(mine), true, true, true, false, true, true},
      {keepalive(36, 1, 0, 1), true, false, false, true, false, true},    // records on motion
      {keepalive(36, 1, 0, 3), true, true, false, true, false, true},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    const Step& st = steps[i];
    // heard is emptied for each step, so the size check counts only what that step published.
    heard.clear();
    read(ReplyReaderKind::LiveLoop, st.reply);
    const ChannelStatus s = state.channelStatus(kCh);
    EXPECT_TRUE(s.known);
    EXPECT_EQ(s.motion, st.motion);
    EXPECT_EQ(s.alarm, st.alarm);
    EXPECT_EQ(s.recording, st.recording);
    EXPECT_EQ(s.videoLoss, st.videoLoss);
    EXPECT_EQ(s.hddSpaceKnown, st.hddKnown);
    if (st.hddKnown) {
      EXPECT_EQ(s.hddSpace, 250000);
    }
    // An unchanged status publishes nothing, and a changed status publishes exactly once.
    ASSERT_EQ(heard.size(), st.published ? 1u : 0u);
    if (st.published) {
      EXPECT_EQ(heard[0].first, kCh);
      // What is published must equal the status stored for the channel.
      EXPECT_TRUE(heard[0].second == s);
    }
  }
  // Without live video asked for (playback, or the channel off the page) a
  // channel sending none has not lost it.
  state.withChannel(kCh, [](ChannelRecords& r) { r.m_liveParam.video = 0; });
  // Video 0 is sent again, but with live video no longer requested it does not count as loss.
  read(ReplyReaderKind::LiveLoop, keepalive(36, 0, 0, 0));
  EXPECT_FALSE(state.channelStatus(kCh).videoLoss);
  state.clearKeepalives();
  // Clearing keep-alives makes the status unknown again, as it was before the first reply.
  EXPECT_FALSE(state.channelStatus(kCh).known);
}

TEST_F(ReplyReaderTest, RecordedDaysAndTimeLine) {
  Bytes days = body(REPLY_STORLOGDATE, 0, 24);
  // The day mask is read from offset 20.
  putLe32(&days[20], 5);
  // A month set beforehand shows that the reply leaves this field alone.
  state.withChannel(kCh, [](ChannelRecords& r) { r.m_logdateParam.month = 1262304000; });
  read(ReplyReaderKind::PlaybackLoop, days);
  state.withChannel(kCh, [](ChannelRecords& r) {
    EXPECT_EQ(r.m_logdateParam.day_mask, 5);
    EXPECT_EQ(r.m_logdateParam.month, 1262304000) << "the month is not taken from the reply";
  });

  // The body carries the envelope, dls_begin at 20, dls_end at 24, and then the time line bytes
  // from offset 28.
  Bytes line = body(REPLY_STORLOGINFO, 0, 28 + kTimeLineBytes);
  putLe32(&line[20], 100);
  putLe32(&line[24], 200);
  // Each byte holds the low byte of i*7, so bytes can be told apart by position; for index 749,
  // 5243 stores as 123.
  for (std::size_t i = 0; i < kTimeLineBytes; ++i) line[28 + i] = static_cast<std::uint8_t>(i * 7);
  read(ReplyReaderKind::LiveLoop, line);
  // The buffer's address is kept so the second read can be checked to reuse it.
  const TimeLine* first = nullptr;
  state.withChannel(kCh, [&](ChannelRecords& r) {
    ASSERT_TRUE(r.m_loginfoParam.time_line);
    first = r.m_loginfoParam.time_line.get();
    EXPECT_EQ(r.m_loginfoParam.dls_begin, 100);
    EXPECT_EQ(r.m_loginfoParam.dls_end, 200);
    EXPECT_EQ((*first)[749], static_cast<std::uint8_t>(749 * 7));
  });
  // Only the first time line byte changes, and it must show up through the same buffer.
  line[28] = 0xEE;
  read(ReplyReaderKind::LiveLoop, line);
  state.withChannel(kCh, [&](ChannelRecords& r) {
    EXPECT_EQ(r.m_loginfoParam.time_line.get(), first) << "the buffer is reused";
    EXPECT_EQ((*first)[0], 0xEE);
  });
}

TEST_F(ReplyReaderTest, MotionEventIsReadByTheLoopsOnly) {
  Bytes b = body(0, 0, 140, "VYXV");
  // The mask 0x0005 has bits 0 and 2 set, so it does not include channel 5's bit; it is stored
  // whole into m_pe.motion anyway.
  putLe16(&b[136], 0x0005);
  ReplyResult r = read(ReplyReaderKind::LiveLoop, b);
  EXPECT_TRUE(r.motionEvent);
  EXPECT_EQ(state.withChannel(kCh, [](ChannelRecords& c) { return c.m_pe.motion; }), 5);
  // The mask is logged as four hex digits.
  EXPECT_TRUE(log.contains("motion : 0x0005\n"));
  // The stored mask is reset so the synchronous read can show that it leaves the value alone.
  state.withChannel(kCh, [](ChannelRecords& c) { c.m_pe.motion = 0; });
  r = read(ReplyReaderKind::Synchronous, b);
  EXPECT_FALSE(r.motionEvent);
  EXPECT_EQ(state.withChannel(kCh, [](ChannelRecords& c) { return c.m_pe.motion; }), 0);
}

TEST_F(ReplyReaderTest, ShortBodiesReadAsFarAsTheirBytesGo) {
  Bytes login = body(REPLY_LOGIN, 0, 24);
  // max_channel goes at offset 19, and the web_port bytes 0x90, 0x1F would read as 8080 in full.
  login[19] = 4;
  login[22] = 0x90;
  login[23] = 0x1F;
  // Content-Length ends the body before web_port's high byte: the low byte
  // is taken, the rest reads as 0.
  read(ReplyReaderKind::Synchronous, login, 23);
  // With Content-Length 23, bytes 0 to 22 are read: max_channel is whole, web_port gets only its
  // low byte 0x90.
  EXPECT_EQ(state.loginParam(kCh).max_channel, 4);
  EXPECT_EQ(state.loginParam(kCh).web_port, 0x90);
  // Fewer bytes arrived than Content-Length announces.
  Bytes partial(login.begin(), login.begin() + 20);
  // Only 20 bytes arrive against an announced 24; fields up to offset 19 are read and web_port
  // becomes 0.
  read(ReplyReaderKind::LiveLoop, partial, 24);
  EXPECT_EQ(state.loginParam(kCh).max_channel, 4);
  EXPECT_EQ(state.loginParam(kCh).web_port, 0);

  Bytes keepalive = body(REPLY_KEEPALIVE, 0, 36);
  putLe32(&keepalive[20], 0x01020304);
  keepalive[24] = 9;
  keepalive[30] = 1;
  putLe32(&keepalive[32], 77);
  // The envelope still says 36, so the 36-byte layout is used, but bytes past offset 25 read as 0:
  // live_time and video survive, record and hdd_space do not.
  read(ReplyReaderKind::Synchronous, keepalive, 26);  // length field still says 36
  EXPECT_EQ(state.keepalive(kCh).live_time, 0x01020304);
  EXPECT_EQ(state.keepalive(kCh).video, 9);
  EXPECT_EQ(state.keepalive(kCh).record, 0);
  EXPECT_EQ(state.keepalive(kCh).hdd_space, 0);

  Bytes line = body(REPLY_STORLOGINFO, 0, 28 + kTimeLineBytes);
  std::fill(line.begin() + 28, line.end(), 0xAB);
  // Content-Length 100 leaves 72 time line bytes (offsets 28 to 99), so indices 0 to 71 hold 0xAB
  // and index 72 onward is 0.
  read(ReplyReaderKind::LiveLoop, line, 100);
  state.withChannel(kCh, [](ChannelRecords& r) {
    ASSERT_TRUE(r.m_loginfoParam.time_line);
    EXPECT_EQ((*r.m_loginfoParam.time_line)[71], 0xAB);
    EXPECT_EQ((*r.m_loginfoParam.time_line)[72], 0);
  });

  // A 137-byte event lacks the mask's high byte, so 0x03 alone gives mask 3.
  Bytes motion = body(0, 0, 137, "VYXV");
  motion[136] = 0x03;
  read(ReplyReaderKind::LiveLoop, motion);
  EXPECT_EQ(state.withChannel(kCh, [](ChannelRecords& c) { return c.m_pe.motion; }), 3);
}

TEST_F(ReplyReaderTest, BodiesThatAreNotControlRepliesAreLeftAlone) {
  const Bytes login = body(REPLY_LOGIN, -3, 24);
  // Content-Length 0 makes the body count as missing even though bytes were passed.
  EXPECT_EQ(read(ReplyReaderKind::Synchronous, login, 0).status, ReplyStatus::NotControl);
  ControlReplyReader reader(state, ReplyReaderKind::LiveLoop);
  // A head with no Content-Length line is treated the same way as Content-Length 0.
  EXPECT_EQ(reader.read(kCh, "RTSP/1.0 200 OK\r\n\r\n", ByteView(login.data(), login.size())).status,
            ReplyStatus::NotControl);
  Bytes foreign = login;
  // Changing the fourth magic byte makes the live loop refuse the body without touching the error
  // text.
  foreign[3] = 'X';
  EXPECT_EQ(read(ReplyReaderKind::LiveLoop, foreign).status, ReplyStatus::NotControl);
  EXPECT_EQ(state.errorString(), "");
  // The synchronous reader does not look at the magic.
  EXPECT_EQ(read(ReplyReaderKind::Synchronous, foreign).status, ReplyStatus::LoginRefused);
}

TEST_F(ReplyReaderTest, EachReaderWritesItsOwnLogLines) {
  struct Case {
    int code;
    const char* sync;
    const char* live;
  } cases[] = {
      {REPLY_LIVETRANSFER, "######### RELPY_RTSP_LIVETRANSFER ch = 5 error_code = -1\n",
       "REPLY_LIVETRANSFER m_ch = 5 error_code = -1 \n"},
      {REPLY_SEARCHTRANSFER, "MSG_RTSP_SEARCHTRANSFER m_ch = 5 error_code = -1 \n",
       "MSG_RTSP_SEARCHTRANSFER m_ch = 5 error_code = -1 \n"},
      {REPLY_PTZCONTROL, "MSG_RTSP_PTZCONTROL m_ch = 5 error_code = -1 \n",
       "MSG_RTSP_PTZCONTROL m_ch = 5 error_code = -1 \n"},
      {REPLY_AUDIOTRANSFER, "REPLY_AUDIOTRANSFER m_ch = 5 error_code = -1 \n",
       "REPLY_AUDIOTRANSFER m_ch = 5 error_code = -1 \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    test::LogCapture sync;
    // A separate capture for each reader keeps one reader's lines out of the other's check.
    read(ReplyReaderKind::Synchronous, body(c.code, -1, 20));
    EXPECT_TRUE(sync.contains(c.sync));
    // Only the synchronous reader also dumps the body with a "<<p>> " prefix.
    EXPECT_TRUE(sync.containsPart("<<p>> VYXC"));
    test::LogCapture live;
    read(ReplyReaderKind::LiveLoop, body(c.code, -1, 20));
    EXPECT_TRUE(live.contains(c.live));
    EXPECT_FALSE(live.containsPart("<<p>>"));
  }
  // Non-login replies with result -1 leave the error text empty.
  EXPECT_EQ(state.errorString(), "") << "only a refused login sets a text";
}

TEST(RtspText, ProtocolVersionAndHeadFields) {
  struct Case {
    const char* text;
    int version;
  } cases[] = {
      {"GET_PARAMETER\r\nUser-Agent: VYXC-008\r\n", 8},
      {"User-Agent: VYXC-012x", 12},
      {"User-Agent: VYXC-5", 5},
      {"User-Agent: VODIRO-007\r\n", 7},
      {"Server: something\r\n", 1},
  };
  // The version is the decimal number after "VYXC-" or "VODIRO-" and stops at the first non-digit
  // ("012x" gives 12); with no such field it is 1.
  for (const Case& c : cases) EXPECT_EQ(rtsp::protVersionIn(c.text), c.version) << c.text;

  EXPECT_EQ(rtsp::contentLength("Content-Length: 36\r\n"), 36u);
  // A negative length reads as 0, an oversized one is clamped to 0x7FFFFFFF, and a missing field
  // gives 0.
  EXPECT_EQ(rtsp::contentLength("Content-Length: -5\r\n"), 0u);
  EXPECT_EQ(rtsp::contentLength("Content-Length: 99999999999999999999\r\n"), 0x7FFFFFFFu);
  EXPECT_EQ(rtsp::contentLength("CSeq: 1\r\n"), 0u);

  TextField id{};
  // The session id runs to the end of its line, keeping ";timeout=60".
  EXPECT_TRUE(rtsp::sessionIdIn("Session: 4711;timeout=60\r\nX: y", id));
  EXPECT_EQ(rtsp::textOf(id), "4711;timeout=60");
  EXPECT_TRUE(rtsp::sessionIdIn("Session: " + std::string(300, '9'), id));
  // A 300-character id is cut to 259 characters.
  EXPECT_EQ(rtsp::textOf(id).size(), 259u);
  EXPECT_FALSE(rtsp::sessionIdIn("CSeq: 1\r\n", id));
}

}  // namespace
}  // namespace vyx
