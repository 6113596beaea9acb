// End to end: a live session against the simulator with a recorder on each
// channel's frame tap. Each file holds exactly the frames the simulator sent
// over the span it was recorded (its frame log says which, with their RTP
// times), in order, each decodable and showing its own channel, timed by the
// DVR's clock from the sender reports the receive loop passes on.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "live_support.h"
#include "mp4_probe.h"
#include "record/channel_recorder.h"
#include "record/dvr_frame_clock.h"
#include "record/recording_files.h"
#include "scratch_dir.h"

namespace vyx {
namespace {

using namespace std::chrono_literals;

struct SentFrame {
  int frameIndex;
  std::uint32_t rtp;
};

// The simulator's frame log, per channel, in sending order.
std::vector<std::vector<SentFrame>> readFrameLog(const std::string& path, int channels) {
  std::vector<std::vector<SentFrame>> out(static_cast<std::size_t>(channels));
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    long long mono = 0;
    int conn = 0, ch = 0, index = 0;
    unsigned rtp = 0;
    std::istringstream(line) >> mono >> conn >> ch >> index >> rtp;
    if (ch >= 0 && ch < channels) out[static_cast<std::size_t>(ch)].push_back({index, rtp});
  }
  return out;
}

TEST(RecordLive, EachFileHoldsExactlyTheFramesSentInItsSpan) {
  constexpr int kChannels = 2;
  constexpr int kFps = 30;
  const std::string dir = test::scratchDir() + "/live";
  std::filesystem::create_directories(dir);
  const std::string frameLog = dir + "/frames.log";
  std::remove(frameLog.c_str());
  ASSERT_TRUE(RecordingFiles::checkFolder(dir).ok);

  auto o = test::simOptions(kChannels);
  o.dvrClock = 1262304000;
  o.fps = kFps;
  o.frameLogFile = frameLog;
  dvrsim::DvrSim sim(o);
  const int port = sim.start();
  ASSERT_GT(port, 0) << sim.error();
  test::RecordingPanel panel;
  LiveSession session(panel, test::sessionOptions());
  session.start(test::connectTo(port));
  ASSERT_TRUE(panel.waitForConnected(10s));

  std::vector<std::unique_ptr<ChannelRecorder>> recorders;
  for (int ch = 0; ch < kChannels; ++ch) {
    const auto name = RecordingFiles::fileName(session.dvrAddress(), ch, 1262304000);
    ASSERT_TRUE(name.has_value());
    std::remove((dir + "/" + *name).c_str());
    // As a live recording does: the file starts once the channel's sender
    // report has timed it (a frame may come first on a busy machine).
    ChannelRecorder::Options options{ch, dir + "/" + *name, {Mp4Writer::Layout::Fragmented}};
    options.needsReport = true;
    recorders.push_back(std::make_unique<ChannelRecorder>(std::move(options)));
    std::string error;
    ASSERT_TRUE(recorders.back()->start(&error)) << error;
    session.frameTaps().setSink(ch, recorders.back().get());
  }
  // Two and a half seconds of video on every channel, from its first key
  // frame on.
  ASSERT_TRUE(test::waitUntil(
      [&] {
        for (const auto& r : recorders)
          if (r->framesWritten() < 75) return false;
        return true;
      },
      30s));
  std::vector<RecordingResult> results;
  for (int ch = 0; ch < kChannels; ++ch) {
    session.frameTaps().setSink(ch, nullptr);
    results.push_back(recorders[static_cast<std::size_t>(ch)]->stop());
  }
  session.stopAndWait();
  sim.stop();

  const auto sent = readFrameLog(frameLog, kChannels);
  for (int ch = 0; ch < kChannels; ++ch) {
    SCOPED_TRACE("channel " + std::to_string(ch));
    const RecordingResult& r = results[static_cast<std::size_t>(ch)];
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.queueDrops, 0u);
    // The receive loop hands the channel's sender reports to the recorder:
    // its frames carry the DVR's clock (2010), not this computer's.
    EXPECT_GE(r.firstUs, std::int64_t{1262304000} * 1000000);
    EXPECT_LT(r.firstUs, std::int64_t{1262304000 + 60} * 1000000);
    EXPECT_EQ(r.path.find(dir + "/127.0.0.1_CH" + std::to_string(ch + 1) + "_20100101-000000"), 0u) << r.path;
    const test::Mp4Probe p = test::probeMp4(r.path, true);
    ASSERT_TRUE(p.opened) << p.error;
    EXPECT_TRUE(p.h264);
    EXPECT_EQ(p.width, 352);
    EXPECT_EQ(p.height, 240);
    ASSERT_EQ(p.packets.size(), r.frames);
    ASSERT_EQ(p.frameIndexes.size(), r.frames);
    EXPECT_EQ(p.decodeErrors, 0);
    for (int c : p.channels) ASSERT_EQ(c, ch);
    EXPECT_EQ(p.frameIndexes.front() % kFps, 0) << "a file starts at a key frame";

    // Where the file's first frame is in what was sent: the same frame
    // index, and every later frame at the same RTP distance.
    // The recorder puts frames on the frame grid counted from the channel's
    // last sender report, whose RTP time is the moment the DVR sent it: on a
    // busy machine that is off the frames' grid by the DVR's own delay, so
    // a frame may sit up to that far from its RTP time, never half a frame.
    const std::int64_t kHalfFrameUs = 1000000 / kFps / 2;
    const auto& log = sent[static_cast<std::size_t>(ch)];
    int matches = 0;
    for (std::size_t k = 0; k + p.packets.size() <= log.size(); ++k) {
      bool same = true;
      for (std::size_t i = 0; same && i < p.packets.size(); ++i) {
        const std::int64_t us = DvrFrameClock::ticksToMicros(static_cast<std::int32_t>(log[k + i].rtp - log[k].rtp));
        same = log[k + i].frameIndex == p.frameIndexes[i] && std::llabs(p.packets[i].ptsUs - us) < kHalfFrameUs;
      }
      matches += same ? 1 : 0;
    }
    // (The clip repeats, so a long run of the log may hold the same run
    // again a clip later.)
    EXPECT_GE(matches, 1) << "the file is one unbroken run of the frames sent";
    // Each frame lasts until the next: the whole run's length.
    const std::int64_t lastTwo = p.packets.back().ptsUs - p.packets[p.packets.size() - 2].ptsUs;
    EXPECT_NEAR(p.durationUs, p.packets.back().ptsUs + lastTwo, 12);
  }
}

}  // namespace
}  // namespace vyx
