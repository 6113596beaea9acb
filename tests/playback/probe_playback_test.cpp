// vyx-probe --playback against the simulator, one row per --speed: every
// channel draws pictures recorded at the time asked for; the shown time runs
// about a second per second at X1, faster at FF X2 and backwards at REW X1;
// pause stops pictures and time; each step+ moves exactly one frame.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "common/byte_order.h"
#include "live_support.h"
#include "playback/play_state.h"
#include "probe_run.h"
#include "scratch_dir.h"

namespace vyx {
namespace {

using namespace std::chrono_literals;

constexpr int kFps = 10;
constexpr std::int64_t kDay = 1797379200;  // 2026-12-16 00:00:00
constexpr std::int64_t kAt = kDay + 10 * 3600;

struct Row {
  const char* speed;
  double seconds;
  bool daylightSaving = false;  // the day's daylight-saving window holds the asked time
  bool stapA = false;           // the DVR aggregates SPS and PPS in one STAP-A packet
};

void PrintTo(const Row& r, std::ostream* os) {
  *os << '"' << r.speed << '"' << (r.daylightSaving ? " in daylight saving" : "")
      << (r.stapA ? " with STAP-A" : "");
}

class ProbePlayback : public ::testing::TestWithParam<Row> {};

struct SentFrame {
  std::int64_t monoUs;
  int index;  // in the recording clip: (second mod 60) * fps + frame
};

// Channel 0's frames from the simulator's frame log, in the order sent.
std::vector<SentFrame> framesSentOnChannel0(const std::string& frameLog) {
  std::vector<SentFrame> frames;
  std::ifstream in(frameLog);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    SentFrame f{};
    int connection = 0, channel = -1;
    if (fields >> f.monoUs >> connection >> channel >> f.index && channel == 0) frames.push_back(f);
  }
  return frames;
}

probe::ProbeReport runProbe(int port, const Row& row) {
  probe::ProbeOptions o;
  o.host = "127.0.0.1";
  o.port = port;
  o.user = "admin";
  o.password = "1111";
  o.playback = true;
  o.at = kAt;
  o.dayStart = kDay;
  o.seconds = row.seconds;
  o.recordingFps = kFps;
  o.dnsServer = "127.0.0.1";
  o.dnsPort = 9;
  std::string text = row.speed;
  for (std::size_t p = 0; !text.empty();) {
    p = text.find(',');
    o.speed.push_back(text.substr(0, p));
    text = p == std::string::npos ? "" : text.substr(p + 1);
  }
  probe::ProbeRun run(o);
  return run.run([] { return false; });
}

// The shown time and channel 0's picture at the last sample before `t`.
const probe::PlaybackSample& sampleAt(const probe::PlaybackReport& p, double t) {
  const probe::PlaybackSample* last = &p.samples.front();
  for (const auto& s : p.samples)
    if (s.t <= t) last = &s;
  return *last;
}

TEST_P(ProbePlayback, PicturesAndTimeFollowTheButtons) {
  const Row& row = GetParam();
  auto o = test::simOptions(4);
  o.fps = kFps;
  o.frameLogFile = test::scratchDir() + "/frames.log";
  o.dvrClock = kDay + 20 * 3600;
  o.stapA = row.stapA;
  if (row.daylightSaving) {
    o.dlsBegin = kDay + 8 * 3600;
    o.dlsEnd = kDay + 12 * 3600;
  }
  dvrsim::DvrSim sim(o);
  const int port = sim.start();
  ASSERT_GT(port, 0) << sim.error();
  for (int ch = 0; ch < 4; ++ch) ASSERT_TRUE(sim.recordingClip(ch));

  const probe::ProbeReport r = runProbe(port, row);
  ASSERT_EQ(r.exitCode(), 0) << r.status;
  const probe::PlaybackReport& p = r.playback;
  ASSERT_EQ(r.channels.size(), 4u);
  ASSERT_FALSE(p.samples.empty());
  for (const auto& c : r.channels) {
    SCOPED_TRACE(c.channel);
    EXPECT_GT(c.picturesRendered, 0u);
    EXPECT_GT(c.view.recordedRead, 0u);
    EXPECT_EQ(c.view.otherChannel, 0u);
    // The first picture is the first frame of the second asked for. Once
    // paused, frames that arrive late are converted but not drawn, so a
    // channel whose first frames came after the pause starts later.
    if (std::string(row.speed).rfind("pause", 0) == 0) {
      EXPECT_GE(c.view.firstRecorded, kAt * kFps);
    } else {
      EXPECT_EQ(c.view.firstRecorded, kAt * kFps);
    }
  }
  const std::string speed = row.speed;
  const auto& end = p.samples.back();
  // Inside the window the DVR is asked for an hour earlier than typed, and
  // its sender reports are shown an hour later: the shown time is the typed one.
  EXPECT_EQ(p.sent, row.daylightSaving ? kAt - 3600 : kAt);
  EXPECT_EQ(p.timeLineAnswered, true);
  if (row.daylightSaving) {
    EXPECT_EQ(p.dlsBegin, kDay + 8 * 3600);
    EXPECT_GE(end.shown, kAt);
    EXPECT_LT(end.shown, kAt + 10);
    bool asked = false;
    for (const auto& req : sim.requests())
      if (req.vyxc && req.code == 0x19 && req.body.size() >= 20)
        asked = asked || ByteView(req.body.data(), req.body.size()).le32(16) == kAt - 3600;
    EXPECT_TRUE(asked) << "the search command carries the hour-earlier time";
  }
  if (speed.empty()) {
    EXPECT_EQ(p.playStateText, "Play (X1)");
    const auto& a = sampleAt(p, 2.0);
    ASSERT_GT(a.shown, 0);
    const double rate = (end.shown - a.shown) / (end.t - a.t);
    EXPECT_GT(rate, 0.5);
    EXPECT_LT(rate, 1.6);
  } else if (speed == "ff,ff") {
    EXPECT_EQ(p.playStateText, "FF X2");
    // However late the second press comes on a busy machine: from a second
    // after the session took FF X2 on (the next sender report carries the
    // new pace), the shown time runs about twice as fast. Shown times are
    // whole seconds: a long enough span tells X2 from X1.
    std::size_t x2 = 0;
    while (x2 < p.samples.size() && p.samples[x2].code != play::kFf2) ++x2;
    ASSERT_LT(x2, p.samples.size()) << "a sample at FF X2";
    const auto& a = sampleAt(p, p.samples[x2].t + 1.0);
    ASSERT_GE(end.t - a.t, 3.0) << "FF X2 came on " << p.samples[x2].t << " s into the run";
    const double rate = (end.shown - a.shown) / (end.t - a.t);
    EXPECT_GT(rate, 1.4);
    EXPECT_LT(rate, 2.8);
  } else if (speed == "rew") {
    EXPECT_EQ(p.playStateText, "REW X1");
    // However late the press comes: from half a second after the session
    // took REW X1 on, time and pictures go back.
    std::size_t rew = 0;
    while (rew < p.samples.size() && p.samples[rew].code != play::kRew1) ++rew;
    ASSERT_LT(rew, p.samples.size()) << "a sample at REW X1";
    const auto& a = sampleAt(p, p.samples[rew].t + 0.5);
    ASSERT_GE(end.t - a.t, 2.0) << "REW X1 came on " << p.samples[rew].t << " s into the run";
    EXPECT_LT(end.shown, a.shown);
    EXPECT_LT(r.channels[0].view.lastRecorded, a.picture);
  } else if (speed == "pause") {
    EXPECT_EQ(p.playStateText, "Paused");
    // However late the press comes on a busy machine: from the second sample
    // after the session took the pause on (a draw already under way may
    // finish), the picture and the time stay.
    std::size_t paused = 0;
    while (paused < p.samples.size() && p.samples[paused].code != play::kPaused) ++paused;
    ASSERT_LT(paused, p.samples.size()) << "a sample while paused";
    const auto& a = p.samples[std::min(paused + 1, p.samples.size() - 1)];
    EXPECT_EQ(end.picture, a.picture);
    EXPECT_EQ(end.shown, a.shown);
  } else if (speed == "pause,step+,step+") {
    EXPECT_EQ(p.playStateText, "Paused") << "steps keep the text";
    // The presses go out a second apart however late the pause takes effect,
    // so the frames are counted where they leave the DVR: once the first
    // step reached it, it sent channel 0 exactly the two frames after the one
    // it paused on, and the last of them is the picture channel 0 shows.
    // The two steps are the last search commands.
    std::vector<std::int64_t> commands;
    for (const auto& req : sim.requests())
      if (req.vyxc && req.code == 0x19) commands.push_back(req.monoUs);
    ASSERT_GE(commands.size(), 4u) << "Go, pause and two steps";
    const std::int64_t firstStep = commands[commands.size() - 2];
    const auto frames = framesSentOnChannel0(o.frameLogFile);
    std::vector<int> before, after;
    for (const auto& f : frames) (f.monoUs < firstStep ? before : after).push_back(f.index);
    ASSERT_FALSE(before.empty());
    const int clipFrames = 60 * kFps;
    const int paused = before.back();
    EXPECT_EQ(after, (std::vector<int>{(paused + 1) % clipFrames, (paused + 2) % clipFrames}));
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(r.channels[0].view.lastRecorded % clipFrames, after.back());
  }
  EXPECT_EQ(r.status, "Disconnected");
}

INSTANTIATE_TEST_SUITE_P(Speeds, ProbePlayback,
                         ::testing::Values(Row{"", 4.0}, Row{"", 4.0, true}, Row{"", 4.0, false, true}, Row{"ff,ff", 9.0}, Row{"rew", 5.0}, Row{"pause", 4.0},
                                           Row{"pause,step+,step+", 4.5}));

}  // namespace
}  // namespace vyx
