// The DVR's recordings seen from the client's playback session, played by
// hand on raw sockets: the calendar replies byte by byte, both forms of the
// search transfer, and what each play state sends (checked from the sender
// reports and from the code strips of the decoded pictures).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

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
constexpr int kFps = 25;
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
  // Channels 0..n-1 on the playback path, every one named by channel 0's
  // session; their recording clips are warmed first (unless no video is
  // wanted), so that every channel is ready when the first command comes.
  void connect(int n, bool video = true) {
    for (int ch = 0; video && ch < n; ++ch) ASSERT_TRUE(sim->recordingClip(ch));
    for (int ch = 0; ch < n; ++ch) {
      clients.push_back(std::make_unique<RawClient>(port));
      ASSERT_TRUE(clients.back()->connected());
      auto h = handshake(*clients.back(), port, ch, ch == 0 ? "" : session0, false, "Playback",
                         sim->options().protocolVersion);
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
  // ASK_SEARCHTRANSFER in the form of the DVR's protocol version; its
  // result. The new form names every connected channel unless told (the
  // client's pause names none).
  int search(int cmd, std::int64_t begin, std::optional<std::uint32_t> channels = std::nullopt) {
    bool newForm = sim->options().protocolVersion > 7;
    const std::uint32_t mask = channels ? *channels : cmd == 16 ? 0 : (1u << clients.size()) - 1;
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
  // Reads until nothing has come for 200 ms (at most 3 s).
  static void drain(RawClient& c) {
    for (int i = 0; i < 15; ++i) {
      std::size_t before = c.frames.size();
      c.waitFrames(0, SIZE_MAX, 200ms);
      if (c.frames.size() == before) return;
    }
  }
  // Pauses and lets what was in flight arrive, then forgets every frame received.
  void pauseAndDrain() {
    ASSERT_EQ(search(16, 0), 0);
    for (auto& c : clients) {
      drain(*c);
      c->frames.clear();
    }
  }
  // The units from the first one that a sender report of this second
  // announces: what a command with a start time sent, after at most a frame
  // or two of the state before it that were already on their way.
  static std::vector<ClipFrame> unitsFrom(const SplitMedia& m, std::int64_t second) {
    for (const auto& r : m.reports)
      if (r.ntpSeconds == static_cast<std::uint32_t>(second) + kNtpOffset) {
        EXPECT_LE(r.beforeUnit, 2u);
        return {m.units.begin() + static_cast<std::ptrdiff_t>(r.beforeUnit), m.units.end()};
      }
    ADD_FAILURE() << "no sender report of " << second;
    return {};
  }
  // Recorded positions (second * fps + frame) of the decoded pictures of
  // some units in a row; `near` is within half a minute of the first, and
  // each picture is read near the one before it.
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
      near = t.second;
    }
    return out;
  }
  // Waits for n access units on a client and returns what it received.
  SplitMedia receive(RawClient& c, std::size_t n, std::chrono::milliseconds timeout = 10s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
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
  connect(1, false);

  struct MonthCase {
    std::int64_t asked;
    std::uint32_t mask;
  } months[] = {
      {kJan5 - 4 * kDay, 0x1c},      // January 2010: days 3, 4, 5
      {kJan5 + 27 * kDay, 1u << 9},  // February 2010: day 10 only
      {kJan5 + 55 * kDay, 0},        // March: nothing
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
  // Paused before: nothing else was on its way.
  ASSERT_FALSE(m.reports.empty());
  EXPECT_EQ(m.reports[0].beforeUnit, 0u);
  EXPECT_EQ(m.reports[0].ntpSeconds, static_cast<std::uint32_t>(asked) + kNtpOffset);
  EXPECT_EQ(m.reports[0].ntpFraction, 0u);
  EXPECT_TRUE(m.units[0].key);
  ASSERT_GE(m.units[0].nals.size(), 3u);
  EXPECT_EQ(m.units[0].nals[0][0] & 0x1f, 7);  // SPS, PPS, then the IDR slice
  EXPECT_EQ(m.units[0].nals[1][0] & 0x1f, 8);
  auto pos = positions(m.units, asked);
  ASSERT_GE(pos.size(), 5u);
  for (std::size_t i = 0; i < pos.size(); ++i) EXPECT_EQ(pos[i], asked * kFps + static_cast<std::int64_t>(i));
}

// Each speed of the ladders, started with a start time from a pause: the
// stream starts at that time and each frame sent is `rate` recorded frames
// after the one before, so recorded time runs `rate` times as fast as the
// frames go out (one per frame period).
TEST_F(DvrSimPlayback, SpeedsStepThroughRecordedTimeAtTheirRate) {
  start();
  connect(1);
  const std::int64_t asked = kJan5 - kDay + 14 * kHour;  // January 4, 14:00:00
  struct Case {
    int cmd;
    int rate;
  } cases[] = {{1, 1}, {3, 1}, {11, 2}, {12, 4}, {13, 8}, {15, 16},
               {2, -1}, {8, -2}, {9, -4}, {10, -8}, {14, -16}, {17, -32}};
  for (const auto& c : cases) {
    SCOPED_TRACE("cmd " + std::to_string(c.cmd));
    pauseAndDrain();
    ASSERT_EQ(search(c.cmd, asked), 0);
    // At x16 and x32 long enough for more than 10 s of recorded time.
    const std::size_t n = std::abs(c.rate) >= 16 ? 16 : 6;
    auto m = receive(*clients[0], n);
    auto pos = positions(unitsFrom(m, asked), asked);
    ASSERT_GE(pos.size(), n - 2);
    for (std::size_t i = 0; i < pos.size(); ++i)
      EXPECT_EQ(pos[i], asked * kFps + c.rate * static_cast<std::int64_t>(i)) << i;
    // Every report names the frame after it, and no frame is more than 10 s
    // of recorded time past the latest report.
    const std::size_t skipped = m.units.size() - pos.size();
    std::int64_t reported = pos[0];
    for (std::size_t i = 0; i < pos.size(); ++i) {
      for (const auto& r : m.reports)
        if (r.beforeUnit == i + skipped) {
          EXPECT_EQ(r.ntpSeconds - kNtpOffset, static_cast<std::uint32_t>(pos[i] / kFps)) << i;
          reported = pos[i];
        }
      EXPECT_LT(std::abs(pos[i] - reported), 10 * kFps) << i;
    }
  }
}

// The client's own sequence: Go (play with a time), FF, FF (x2) without
// times, then back to play: each state goes on from the frame last sent.
TEST_F(DvrSimPlayback, LadderGoesOnFromTheFrameLastSent) {
  start();
  connect(1);
  const std::int64_t asked = kJan5 - 2 * kDay + 8 * kHour;
  pauseAndDrain();
  ASSERT_EQ(search(1, asked), 0);
  int oldRate = 1;
  for (int cmd : {3, 11, 1}) {
    SCOPED_TRACE("cmd " + std::to_string(cmd));
    const int rate = cmd == 11 ? 2 : 1;
    receive(*clients[0], 4);
    ASSERT_EQ(search(cmd, 0), 0);
    // Frames sent before the command was applied (some still unread in the
    // socket) step by the old rate; from then on every step is the new one,
    // without a jump. Read until four steps of the new rate came.
    std::vector<std::int64_t> pos;
    for (std::size_t n = 12; n <= 600; n += 12) {
      auto units = receive(*clients[0], n).units;  // a reader that lags may get many more
      ASSERT_GE(units.size(), n);
      auto more = positions({units.begin() + static_cast<std::ptrdiff_t>(pos.size()), units.end()},
                            pos.empty() ? asked : pos.back() / kFps);
      pos.insert(pos.end(), more.begin(), more.end());
      if (pos.size() >= 5 && pos.back() - pos[pos.size() - 5] == 4 * rate &&
          pos[pos.size() - 4] - pos[pos.size() - 5] == rate)
        break;
    }
    bool changed = oldRate == rate;
    for (std::size_t i = 1; i < pos.size(); ++i) {
      const std::int64_t step = pos[i] - pos[i - 1];
      if (step == rate && !changed) changed = true;
      EXPECT_EQ(step, changed ? rate : oldRate) << i;
    }
    for (std::size_t i = pos.size() - 4; i < pos.size(); ++i) EXPECT_EQ(pos[i] - pos[i - 1], rate) << i;
    clients[0]->frames.clear();
    oldRate = rate;
  }
}

// Pause sends nothing (no frames, no reports); each step sends exactly one
// frame next to the one last shown, with a report of its time; play goes on
// from there.
TEST_F(DvrSimPlayback, PauseSendsNothingAndAStepSendsExactlyOneFrame) {
  start();
  connect(1);
  const std::int64_t asked = kJan5 + 9 * kHour;
  pauseAndDrain();
  ASSERT_EQ(search(1, asked), 0);
  receive(*clients[0], 4);
  ASSERT_EQ(search(16, 0), 0);
  drain(*clients[0]);
  auto before = receive(*clients[0], 0);
  auto shown = positions(before.units, asked);
  ASSERT_FALSE(shown.empty());
  std::int64_t last = shown.back();
  clients[0]->frames.clear();

  clients[0]->waitFrames(0, SIZE_MAX, 600ms);
  EXPECT_TRUE(clients[0]->frames.empty()) << clients[0]->frames.size() << " frames while paused";

  for (int cmd : {4, 4, 5, 4, 4}) {
    SCOPED_TRACE("cmd " + std::to_string(cmd));
    clients[0]->frames.clear();
    ASSERT_EQ(search(cmd, 0), 0);
    receive(*clients[0], 1);
    clients[0]->waitFrames(0, SIZE_MAX, 300ms);  // anything more would arrive now
    auto m = splitMedia(clients[0]->frames);
    ASSERT_EQ(m.units.size(), 1u);
    EXPECT_TRUE(m.units[0].key);
    last += cmd == 4 ? 1 : -1;
    auto pos = positions(m.units, asked);
    ASSERT_EQ(pos.size(), 1u);
    EXPECT_EQ(pos[0], last);
    ASSERT_EQ(m.reports.size(), 1u);
    EXPECT_EQ(m.reports[0].ntpSeconds, static_cast<std::uint32_t>(last / kFps) + kNtpOffset);
    EXPECT_EQ(m.reports[0].ntpFraction,
              static_cast<std::uint32_t>((static_cast<std::uint64_t>(last % kFps) << 32) / kFps));
  }

  clients[0]->frames.clear();
  ASSERT_EQ(search(1, 0), 0);
  auto m = receive(*clients[0], 3);
  auto pos = positions(m.units, asked);
  ASSERT_GE(pos.size(), 3u);
  EXPECT_EQ(pos[0], last + 1);
  EXPECT_EQ(pos[2], last + 3);
}

// Same-play (code 0 with a new start time) restarts x1 there; code 0
// without a time stops.
TEST_F(DvrSimPlayback, SamePlayRestartsAtTheNewTime) {
  start();
  connect(1);
  const std::int64_t first = kJan5 + 1 * kHour, second = kJan5 + 5 * kHour + 30;
  pauseAndDrain();
  ASSERT_EQ(search(1, first), 0);
  receive(*clients[0], 3);
  clients[0]->frames.clear();
  ASSERT_EQ(search(0, second), 0);
  auto pos = positions(unitsFrom(receive(*clients[0], 7), second), second);
  ASSERT_GE(pos.size(), 5u);
  for (std::size_t i = 0; i < pos.size(); ++i) EXPECT_EQ(pos[i], second * kFps + static_cast<std::int64_t>(i));

  ASSERT_EQ(search(0, 0), 0);
  drain(*clients[0]);
  clients[0]->frames.clear();
  clients[0]->waitFrames(0, SIZE_MAX, 500ms);
  EXPECT_TRUE(clients[0]->frames.empty());
}

// Times without a recording: play starts at the next recorded second,
// rewind at the last one before; past the last recording nothing is sent.
TEST_F(DvrSimPlayback, UnrecordedTimeIsSkippedInTheDirectionOfPlay) {
  start();
  connect(1);
  const std::int64_t jan3 = kJan5 - 2 * kDay;
  struct Case {
    int cmd;
    std::int64_t asked;
    std::int64_t firstPosition;  // -1: nothing is sent
  } cases[] = {
      {1, jan3 - 5 * kHour, jan3 * kFps},                    // before the first day: its 00:00:00.0
      {2, jan3 - 5 * kHour, -1},                             // rewinding from there: nothing
      {1, kJan5 + kDay + kHour, -1},                         // after the last day: nothing
      {2, kJan5 + kDay + kHour, (kJan5 + kDay) * kFps - 1},  // rewinding: 23:59:59 of the last frame
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("cmd " + std::to_string(c.cmd) + " at " + std::to_string(c.asked));
    pauseAndDrain();
    ASSERT_EQ(search(c.cmd, c.asked), 0);
    if (c.firstPosition < 0) {
      clients[0]->waitFrames(0, SIZE_MAX, 500ms);
      EXPECT_TRUE(clients[0]->frames.empty());
      continue;
    }
    auto pos = positions(unitsFrom(receive(*clients[0], 3), c.firstPosition / kFps), c.firstPosition / kFps);
    ASSERT_GE(pos.size(), 1u);
    EXPECT_EQ(pos[0], c.firstPosition);
  }
}

// The new form's channel mask selects which channels send; the old form
// plays every channel of the session.
TEST_F(DvrSimPlayback, ChannelMaskSelectsTheChannelsThatSend) {
  start();
  connect(2);
  const std::int64_t asked = kJan5 + 3 * kHour;
  pauseAndDrain();
  ASSERT_EQ(search(1, asked, 0x2), 0);
  receive(*clients[1], 10);
  clients[0]->waitFrames(0, SIZE_MAX, 100ms);
  EXPECT_TRUE(clients[0]->frames.empty()) << "channel 0 is outside the mask";
  auto one = positions(receive(*clients[1], 10).units, asked, 1);
  ASSERT_GE(one.size(), 10u);
  EXPECT_EQ(one[0], asked * kFps);

  // Shown again: channel 0 kept moving and is in step with channel 1, whose
  // n-th frame sent showed asked + n - 1 (a second's leeway for threads that
  // run late on a busy machine).
  ASSERT_EQ(search(1, 0, 0x3), 0);
  const auto sentBefore = static_cast<std::int64_t>(sim->framesSent(1));
  auto zero = positions(receive(*clients[0], 1).units, asked, 0);
  const auto sentAfter = static_cast<std::int64_t>(sim->framesSent(1));
  ASSERT_GE(zero.size(), 1u);
  EXPECT_GE(zero[0], asked * kFps + sentBefore - kFps);
  EXPECT_LE(zero[0], asked * kFps + sentAfter + kFps);
}

// Both forms are read by their length and logged with every field; the
// old form (protocol version 6) drives every channel.
TEST_F(DvrSimPlayback, SearchTransferFormsAreParsedAndLogged) {
  struct Case {
    int version;
    const char* logged;
  } cases[] = {
      {6, "vyxc=0x19(ASK_SEARCHTRANSFER) len=28 ver=6 session=S form=old begin=1262599200(2010-01-04T10:00:00) "
          "end=0 cmd=1(play) reserved1=0 avi_backup=0 reserved2=0 result=0"},
      {8, "vyxc=0x19(ASK_SEARCHTRANSFER) len=36 ver=8 session=S form=new begin=1262599200(2010-01-04T10:00:00) "
          "end=0 cmd=1(play) is_seek=0 is_iframe_only=0 reserved=0 channel_mask=0x0002 result=0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version));
    clients.clear();
    sim.reset();
    DvrSimOptions o = options();
    o.protocolVersion = c.version;
    start(o);
    connect(2);
    ASSERT_EQ(search(1, kJan5 - kDay + 10 * kHour, 0x2), 0);
    std::string line = c.logged;
    line.replace(line.find("session=S"), 9, "session=" + std::to_string(sessionValue(session0)));
    EXPECT_NE(requestLog().find(line), std::string::npos) << requestLog();
    // The old form has no mask: channel 0 plays too.
    EXPECT_GE(receive(*clients[1], 2).units.size(), 2u);
    EXPECT_EQ(receive(*clients[0], 2, 500ms).units.size() >= 2, c.version == 6);
  }

  // A live session has no playback connections: its search transfer is refused.
  clients.clear();
  sim.reset();
  start();
  clients.push_back(std::make_unique<RawClient>(port));
  auto h = handshake(*clients[0], port, 0, "", false);
  session0 = h.session;
  cseq = h.cseq;
  EXPECT_EQ(search(1, kJan5), -1);
  EXPECT_NE(requestLog().find("cmd=1(play) is_seek=0 is_iframe_only=0 reserved=0 channel_mask=0x0001 "
                              "refused=no-playback-session result=-1"),
            std::string::npos);
}

// A DVR that resets during playback: the reset-mid-frame fault counts from
// the first recorded frame sent, and cuts a recorded frame.
TEST_F(DvrSimPlayback, ResetFaultCutsARecordedFrame) {
  DvrSimOptions o = options();
  std::string error;
  o.faults.push_back(*parseFault("reset-mid-frame:after=500", &error));
  start(o);
  connect(1);
  pauseAndDrain();
  clients[0]->waitFrames(0, SIZE_MAX, 700ms);
  EXPECT_TRUE(clients[0]->frames.empty()) << "paused: no video, so the fault has not started counting";
  ASSERT_EQ(search(1, kJan5 + kHour), 0);
  EXPECT_EQ(clients[0]->readUntilEnd(5s), ECONNRESET);
  EXPECT_GE(sim->framesSent(0), 2u);  // not at the first frame: about half a second of frames went first
}

}  // namespace
}  // namespace vyx::dvrsim::test
