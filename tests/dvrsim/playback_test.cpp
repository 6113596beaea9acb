// The DVR's recordings seen from the client's playback session, played by
// hand on raw sockets: the calendar replies byte by byte, both forms of the
// search transfer, and what each play state sends (checked from the sender
// reports and from the code strips of the decoded pictures).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "decode_util.h"
#include "dvrsim.h"
#include "media_split.h"
#include "raw_client.h"
#include "sim_fixture.h"
#include "test_pattern.h"

namespace vyx::dvrsim::test {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kJan5 = 1262649600;  // 2010-01-05 00:00:00 UTC
constexpr std::int64_t kHour = 3600, kDay = 86400;
constexpr int kFps = 10;
constexpr std::uint32_t kNtpOffset = 2208988800u;

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t off) {
  return b[off] | (b[off + 1] << 8) | (b[off + 2] << 16) | (static_cast<std::uint32_t>(b[off + 3]) << 24);
}

std::vector<std::pair<std::size_t, std::uint8_t>> le32Param(std::size_t off, std::uint32_t v) {
  return {{off, static_cast<std::uint8_t>(v)},
          {off + 1, static_cast<std::uint8_t>(v >> 8)},
          {off + 2, static_cast<std::uint8_t>(v >> 16)},
          {off + 3, static_cast<std::uint8_t>(v >> 24)}};
}

class DvrSimPlayback : public ::testing::Test {
 protected:
  static DvrSimOptions options() {
    DvrSimOptions o = fastOptions();
    o.fps = kFps;
    o.dvrClock = kJan5 + 12 * kHour;  // recorded by default: January 3, 4 and 5
    o.maxChannel = 4;
    return o;
  }
  void start(DvrSimOptions o = options()) {
    o.requestLogFile = logPath;
    sim = std::make_unique<DvrSim>(o);
    port = sim->start();
    ASSERT_GT(port, 0) << sim->error();
  }
  // Channels 0..n-1 on the playback path, every one named by channel 0's session.
  void connect(int n) {
    for (int ch = 0; ch < n; ++ch) {
      clients.push_back(std::make_unique<RawClient>(port));
      ASSERT_TRUE(clients.back()->connected());
      auto h = handshake(*clients.back(), port, ch, session0, false, "Playback");
      ASSERT_EQ(h.loginResult, 0);
      if (ch == 0) session0 = h.session, cseq = h.cseq;
    }
  }
  // A control command on channel 0; its reply.
  std::optional<Reply> command(int code, std::uint32_t length,
                               const std::vector<std::pair<std::size_t, std::uint8_t>>& params) {
    auto body = vyxcBody(code, length, sessionValue(session0), params, sim->options().protocolVersion);
    clients[0]->send(getParameterHead(0, ++cseq, session0, body.size()), body);
    return clients[0]->reply();
  }
  // ASK_SEARCHTRANSFER in the form of the DVR's protocol version; its result.
  int search(int cmd, std::int64_t begin, std::uint32_t mask = 0) {
    bool newForm = sim->options().protocolVersion > 7;
    auto params = le32Param(16, static_cast<std::uint32_t>(begin));
    params.push_back({24, static_cast<std::uint8_t>(cmd)});
    if (newForm) {
      auto m = le32Param(28, mask);
      params.insert(params.end(), m.begin(), m.end());
    }
    auto r = command(0x19, newForm ? 36 : 28, params);
    EXPECT_TRUE(r);
    if (!r || r->body.size() != 20) return -100;
    EXPECT_EQ(r->body[8], 0x20);
    return static_cast<std::int8_t>(r->body[16]);
  }
  // Pauses and lets what was in flight arrive, then forgets every frame received.
  void pauseAndDrain() {
    ASSERT_EQ(search(16, 0), 0);
    std::this_thread::sleep_for(300ms);
    for (auto& c : clients) {
      c->waitFrames(0, SIZE_MAX, 100ms);
      c->frames.clear();
    }
  }
  // Recorded positions (second * fps + frame) of the decoded pictures of some units.
  std::vector<std::int64_t> positions(const std::vector<ClipFrame>& units, std::int64_t near, int channel = 0) {
    Clip clip;
    clip.width = sim->options().width;
    clip.height = sim->options().height;
    clip.frames = units;
    auto pictures = decodeClip(clip, {{testpattern::PixelLayout::Rgb24, 0, 0}});
    std::vector<std::int64_t> out;
    if (pictures.empty()) return out;
    for (const auto& p : pictures[0]) {
      auto reading = testpattern::readPattern(p.pixels.data(), p.width, p.height, p.stride,
                                              testpattern::PixelLayout::Rgb24);
      EXPECT_EQ(reading.channel, channel);
      auto t = testpattern::recordedTime(reading, kFps, near);
      EXPECT_TRUE(t.ok);
      out.push_back(t.second * kFps + t.frame);
    }
    return out;
  }
  // Waits for n access units on a client and returns what it received.
  SplitMedia receive(RawClient& c, std::size_t n) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    SplitMedia m = splitMedia(c.frames);
    while (m.units.size() < n && std::chrono::steady_clock::now() < deadline) {
      auto u = c.next(200ms);
      if (u && u->kind == Unit::Kind::Frame) c.frames.push_back(std::move(u->frame));
      m = splitMedia(c.frames);
    }
    return m;
  }
  std::string requestLog() {
    std::ifstream in(logPath);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::string logPath = cacheDir() + "/playback-" + std::to_string(::getpid()) + ".log";
  std::unique_ptr<DvrSim> sim;
  int port = -1;
  std::vector<std::unique_ptr<RawClient>> clients;
  std::string session0;
  int cseq = 0;
};

// REPLY_STORLOGDATE: the day mask of the month that holds the asked time;
// REPLY_STORLOGINFO: 778 bytes, the daylight-saving window when it touches
// the day, and 750 time-line slots of 115.2 s.
TEST_F(DvrSimPlayback, CalendarRepliesCarryTheDayMaskTimeLineAndDlsWindow) {
  DvrSimOptions o = options();
  o.recordings.push_back({kJan5 + 36 * kDay + 6 * kHour, kJan5 + 36 * kDay + 7 * kHour, 0x1});  // Feb 10, 6-7 h
  o.dlsBegin = kJan5 - kDay + 2 * kHour;  // from January 4, 02:00
  o.dlsEnd = kJan5 - kDay + 5 * kHour;
  start(o);
  connect(1);

  struct MonthCase {
    std::int64_t asked;
    std::uint32_t mask;
  } months[] = {
      {kJan5 - 4 * kDay, 0x1c},         // January 2010: days 3, 4, 5
      {kJan5 + 10 * kDay, 0x1c},        // a time inside January: the same month
      {kJan5 + 27 * kDay, 1u << 9},     // February 2010: day 10 only
      {kJan5 + 55 * kDay, 0},           // March: nothing
  };
  for (const auto& m : months) {
    auto r = command(0x21, 20, le32Param(16, static_cast<std::uint32_t>(m.asked)));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->body.size(), 24u);
    EXPECT_EQ(r->body[8], 0x22);
    EXPECT_EQ(r->body[16], 0);
    EXPECT_EQ(le32(r->body, 20), m.mask) << m.asked;
  }

  struct DayCase {
    std::int64_t day;
    std::int64_t dlsBegin, dlsEnd;
    int firstSlot, lastSlot;  // recorded slots, -1: none
  } days[] = {
      {kJan5 - kDay, o.dlsBegin, o.dlsEnd, 0, 749},   // January 4: whole day, inside the window
      {kJan5, 0, 0, 0, 749},                          // January 5: the window does not touch it
      {kJan5 + 36 * kDay, 0, 0, 187, 218},            // February 10, 06:00-07:00 (21600 / 115.2 = 187.5)
      {kJan5 + 55 * kDay, 0, 0, -1, -1},
  };
  for (const auto& d : days) {
    auto r = command(0x23, 20, le32Param(16, static_cast<std::uint32_t>(d.day)));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->body.size(), 778u);
    EXPECT_EQ(le32(r->body, 4), 778u);
    EXPECT_EQ(r->body[8], 0x24);
    EXPECT_EQ(r->body[16], 0);
    EXPECT_EQ(le32(r->body, 20), static_cast<std::uint32_t>(d.dlsBegin)) << d.day;
    EXPECT_EQ(le32(r->body, 24), static_cast<std::uint32_t>(d.dlsEnd)) << d.day;
    int first = -1, last = -1, count = 0;
    for (int i = 0; i < 750; ++i) {
      std::uint8_t b = r->body[28 + static_cast<std::size_t>(i)];
      EXPECT_LE(b, 1);
      if (b) last = i, count++, first = first < 0 ? i : first;
    }
    EXPECT_EQ(first, d.firstSlot) << d.day;
    EXPECT_EQ(last, d.lastSlot) << d.day;
    EXPECT_EQ(count, first < 0 ? 0 : last - first + 1) << d.day;
  }
  EXPECT_NE(requestLog().find("vyxc=0x23(ASK_STORLOGINFO) len=20 ver=8 session=" +
                              std::to_string(sessionValue(session0)) +
                              " day=1262563200(2010-01-04T00:00:00) dls_begin=1262570400 dls_end=1262581200 "
                              "recorded_slots=750 result=0"),
            std::string::npos)
      << requestLog();
}

// Play from an asked time: the first frame is a key frame whose picture and
// sender report show that time; then one recorded frame per frame sent.
TEST_F(DvrSimPlayback, PlayStartsAtTheAskedTimeOnAKeyFrame) {
  start();
  connect(1);
  pauseAndDrain();
  const std::int64_t asked = kJan5 - kDay + 10 * kHour + 17;  // January 4, 10:00:17
  ASSERT_EQ(search(1, asked), 0);
  auto m = receive(*clients[0], 5);
  ASSERT_GE(m.units.size(), 5u);
  EXPECT_TRUE(m.units[0].key);
  ASSERT_GE(m.units[0].nals.size(), 3u);
  EXPECT_EQ(m.units[0].nals[0][0] & 0x1f, 7);  // SPS, PPS, then the IDR slice
  EXPECT_EQ(m.units[0].nals[1][0] & 0x1f, 8);
  ASSERT_FALSE(m.reports.empty());
  EXPECT_EQ(m.reports[0].beforeUnit, 0u);
  EXPECT_EQ(m.reports[0].ntpSeconds, static_cast<std::uint32_t>(asked) + kNtpOffset);
  EXPECT_EQ(m.reports[0].ntpFraction, 0u);
  auto pos = positions(m.units, asked);
  ASSERT_GE(pos.size(), 5u);
  for (std::size_t i = 0; i < pos.size(); ++i) EXPECT_EQ(pos[i], asked * kFps + static_cast<std::int64_t>(i));
}

}  // namespace
}  // namespace vyx::dvrsim::test
