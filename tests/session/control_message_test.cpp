// GET_PARAMETER control commands on the wire: the "VYXC" envelope for each
// protocol version, every command's parameters, the session value and the
// login credentials.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "session/dvr_session.h"
#include "session/rtsp_text.h"
#include "session_test_support.h"

namespace vyx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Sends on channel 2 over a socket pair, with channel 0's session set to "12345678"; each test
// reads back what the peer end received.
class ControlMessageTest : public ::testing::Test {
 protected:
  static constexpr int kCh = 2;
  void SetUp() override {
    session.resetForSession(kStreamLive);
    session.state().setConnectionSettings("10.1.2.3", 5445, "admin", "1234");
    session.state().setSocket(kCh, pair.local);
    setSession0("12345678");
  }
  void setSession0(const char* id) {
    session.state().withChannel(0, [id](ChannelRecords& r) { rtsp::copyText(r.m_session, id); });
  }
  // Sends the command and returns its body, checking the head's Content-Length.
  Bytes send(int code, const DvrSession::RecordFill& fill = {}) {
    EXPECT_EQ(session.GET_PARAMETER(kCh, code, fill), 0);
    const std::string text = test::drain(pair.peer);
    // The body is everything drained after the blank line, so each send must leave exactly one
    // request on the wire.
    const auto end = text.find("\r\n\r\n");
    EXPECT_NE(end, std::string::npos);
    const std::string head = text.substr(0, end + 4);
    Bytes body(text.begin() + static_cast<std::ptrdiff_t>(end + 4), text.end());
    EXPECT_EQ(rtsp::contentLength(head), body.size()) << head;
    // Checks the three header lines together and in this order, ending with the session text.
    EXPECT_NE(head.find("Content-Type: text/parameters\r\nSession: 12345678\r\nContent-Length: "),
              std::string::npos)
        << head;
    return body;
  }
  DvrSession session;
  test::SocketPair pair;
};

TEST_F(ControlMessageTest, EnvelopeFollowsTheProtocolVersion) {
  struct Case {
    std::int32_t version;
    int code;
    std::size_t length;
    std::uint8_t versionByte;
  } cases[] = {
      {-1, ASK_LIVETRANSFER, 20, 255}, {-1, ASK_KEEPALIVE, 16, 2},     {-1, ASK_SEARCHTRANSFER, 28, 1},
      {4, ASK_LIVETRANSFER, 20, 4},    {4, ASK_KEEPALIVE, 16, 2},      {4, ASK_SEARCHTRANSFER, 28, 1},
      {6, ASK_KEEPALIVE, 16, 6},       {6, ASK_SEARCHTRANSFER, 28, 6}, {7, ASK_SEARCHTRANSFER, 28, 7},
      {8, ASK_KEEPALIVE, 16, 8},       {8, ASK_SEARCHTRANSFER, 36, 8}, {8, ASK_LOGIN, 56, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " code " << c.code);
    session.state().setProtVersion(c.version);
    const Bytes b = send(c.code);
    ASSERT_EQ(b.size(), c.length);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{'V', 'Y', 'X', 'C'}));
    EXPECT_EQ(b[4], c.length);
    EXPECT_EQ(Bytes(b.begin() + 5, b.begin() + 8), (Bytes{0, 0, 0}));
    EXPECT_EQ(b[8], c.code);
    EXPECT_EQ(b[9], 1);
    EXPECT_EQ(b[10], c.versionByte);
    EXPECT_EQ(b[11], 0);
    // The session value is little-endian: 12345678 is 0x00BC614E, sent as 4E 61 BC 00.
    EXPECT_EQ(Bytes(b.begin() + 12, b.begin() + 16), (Bytes{0x4E, 0x61, 0xBC, 0x00})) << "session 12345678";
  }
  // The last case set version 8, which selects the second search form; 7 does not.
  EXPECT_EQ(session.isSearchTransfer2(), true);
  session.state().setProtVersion(7);
  EXPECT_EQ(session.isSearchTransfer2(), false);
}

TEST_F(ControlMessageTest, EachCommandCarriesItsRecord) {
  struct Case {
    const char* name;
    int code;
    std::int32_t version;
    std::function<void(ChannelRecords&)> fill;
    // Multi-byte fields go out little-endian: 0x01020304 becomes 04 03 02 01.
    Bytes params;  // body bytes from offset 16
  } cases[] = {
      {"ASK_LIVETRANSFER",
       ASK_LIVETRANSFER,
       6,
       [](ChannelRecords& r) { r.m_liveParam.video = 1; },
       {1, 0, 0, 0}},
      {"ASK_AUDIOTRANSFER",
       ASK_AUDIOTRANSFER,
       6,
       [](ChannelRecords& r) { r.m_liveParam.audio = 1; },
       {1, 0, 0, 0}},
      {"ASK_STORLOGDATE",
       ASK_STORLOGDATE,
       6,
       [](ChannelRecords& r) { r.m_logdateParam.month = 0x4B3C8E00; },
       {0x00, 0x8E, 0x3C, 0x4B}},
      {"ASK_STORLOGINFO",
       ASK_STORLOGINFO,
       6,
       [](ChannelRecords& r) { r.m_loginfoParam.day = 0x01020304; },
       {4, 3, 2, 1}},
      {"ASK_PTZCONTROL",
       ASK_PTZCONTROL,
       6,
       [](ChannelRecords& r) {
         r.m_ptzParam.cmd = 3;
         r.m_ptzParam.preset_num = 1;
       },
       {3, 1, 0, 0}},
      {"ASK_ALARMOUT",
       ASK_ALARMOUT,
       6,
       [](ChannelRecords& r) {
         r.m_alarmParam.channel = 5;
         r.m_alarmParam.onoff = 1;
       },
       {5, 1, 0, 0}},
      {"ASK_BACKUP",
       ASK_BACKUP,
       6,
       [](ChannelRecords& r) {
         r.m_backupParam.begin_time = 0x11;
         r.m_backupParam.end_time = 0x22;
         r.m_backupParam.connection_id = 0x33;
         // Only cmd's low byte reaches the wire: 0x1244 shows up as 44 followed by three zeros.
         r.m_backupParam.cmd = 0x1244;
       },
       {0x11, 0, 0, 0, 0x22, 0, 0, 0, 0x33, 0, 0, 0, 0x44, 0, 0, 0}},
      {"ASK_SEARCHTRANSFER, first form",
       ASK_SEARCHTRANSFER,
       6,
       [](ChannelRecords& r) {
         r.m_searchParam = {0x01020304, 0x05060708, 16, 7, 8, 9, {}};
         // Setting the other form's record shows that only the form chosen by the version is sent.
         r.m_searchParam2.cmd = 99;  // not this form's record
       },
       {4, 3, 2, 1, 8, 7, 6, 5, 16, 7, 8, 9}},
      {"ASK_SEARCHTRANSFER, second form",
       ASK_SEARCHTRANSFER,
       8,
       [](ChannelRecords& r) {
         // The second form carries 20 bytes of parameters, which makes its 36-byte body.
         r.m_searchParam2 = {0x01020304, 0x05060708, 1, 1, 0, 0, 0x0000FFFF};
         r.m_searchParam.cmd = 99;
       },
       {4, 3, 2, 1, 8, 7, 6, 5, 1, 1, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}},
      {"ASK_KEEPALIVE", ASK_KEEPALIVE, 6, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session.state().setProtVersion(c.version);
    const Bytes b = send(c.code, c.fill);
    ASSERT_GE(b.size(), 16u);
    EXPECT_EQ(Bytes(b.begin() + 16, b.end()), c.params);
  }
}

TEST_F(ControlMessageTest, LoginCarriesTwentyBytesOfIdAndPassword) {
  struct Case {
    std::string id, pwd;
  } cases[] = {{"admin", "1234"}, {"abcdefghijklmnopqrstuvwxy", "p"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    session.state().setConnectionSettings("10.1.2.3", 5445, c.id, c.pwd);
    session.state().withChannel(kCh, [](ChannelRecords& r) { r.m_loginParam.max_channel = 16; });
    const Bytes b = send(ASK_LOGIN);
    ASSERT_EQ(b.size(), 56u);
    Bytes id(20, 0), pwd(20, 0);
    // The expected fields are the text cut to 20 bytes and padded with zeros: 16 + 20 + 20 = 56.
    std::copy_n(c.id.begin(), std::min<std::size_t>(20, c.id.size()), id.begin());
    std::copy_n(c.pwd.begin(), std::min<std::size_t>(20, c.pwd.size()), pwd.begin());
    EXPECT_EQ(Bytes(b.begin() + 16, b.begin() + 36), id);
    EXPECT_EQ(Bytes(b.begin() + 36, b.end()), pwd);
    // max_channel was set to 16 just before sending and must read 0 afterwards.
    EXPECT_EQ(session.state().loginParam(kCh).max_channel, 0) << "cleared before each ASK_LOGIN";
    // The whole send buffer must be zero once the login has been sent.
    for (std::uint8_t byte : session.state().sender(kCh).m_send_buffer)
      ASSERT_EQ(byte, 0) << "no credentials left in the request buffer";
  }
}

TEST_F(ControlMessageTest, SessionValueIsTheLeadingDigitsOfChannelZerosSession) {
  struct Case {
    const char* id;
    Bytes value;
  } cases[] = {
      {"12345678", {0x4E, 0x61, 0xBC, 0x00}},
      {"12345678;timeout=60", {0x4E, 0x61, 0xBC, 0x00}},
      {"abc123", {0, 0, 0, 0}},
      {"", {0, 0, 0, 0}},
  };
  // Channel 2's own session "777" is never used, either in the header or in the body.
  session.state().withChannel(kCh, [](ChannelRecords& r) { rtsp::copyText(r.m_session, "777"); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    setSession0(c.id);
    EXPECT_EQ(session.GET_PARAMETER(kCh, ASK_KEEPALIVE), 0);
    const std::string text = test::drain(pair.peer);
    // The Session header carries channel 0's full text, parameters included.
    EXPECT_NE(text.find(std::string("Session: ") + c.id + "\r\n"), std::string::npos);
    const std::string body = text.substr(text.find("\r\n\r\n") + 4);
    ASSERT_EQ(body.size(), 16u);
    EXPECT_EQ(Bytes(body.begin() + 12, body.end()), c.value);
  }
}

}  // namespace
}  // namespace vyx
