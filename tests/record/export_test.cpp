// Exports against the DVR simulator: the file of each channel holds exactly
// the recorded frames of the range (the code strip of every picture says
// which), gap kept, the daylight-saving hour applied as Go applies it; a
// cancel and a DVR that goes away keep a playable "-partial" file; the
// checks that need the DVR (a channel it lacks, a day it has not recorded)
// and a refused session end the export with their text and no file; the
// checks before any connection name the field.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "export/export_session.h"
#include "live_support.h"
#include "mp4_probe.h"
#include "playback_support.h"
#include "scratch_dir.h"
#include "test_pattern.h"

namespace vyx {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Five pictures a second: a frame of the simulator's playback is timed by
// its sending time until the next sender report, so a stall shorter than a
// frame period (200 ms) cannot move it across To.
constexpr int kFps = 5;
constexpr std::int64_t R = 1262599200;  // 2010-01-04 10:00:00, recorded
constexpr std::int64_t kHour = 3600;

// Records what an export reports.
class Watcher final : public ExportListener {
 public:
  void onExportProgress(const ExportProgress& p) override {
    std::lock_guard lock(mutex_);
    progress_.push_back(p);
  }
  void onExportNotice(const std::string& text) override {
    std::lock_guard lock(mutex_);
    notices_.push_back(text);
  }
  void onExportFinished(const ExportResult& r) override {
    std::lock_guard lock(mutex_);
    ++finished_;
    result_ = r;
  }
  bool finished() const {
    std::lock_guard lock(mutex_);
    return finished_ > 0;
  }
  int finishedCount() const {
    std::lock_guard lock(mutex_);
    return finished_;
  }
  ExportResult result() const {
    std::lock_guard lock(mutex_);
    return result_;
  }
  std::vector<ExportProgress> progress() const {
    std::lock_guard lock(mutex_);
    return progress_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<ExportProgress> progress_;
  std::vector<std::string> notices_;
  ExportResult result_;
  int finished_ = 0;
};

// Two (or `channels`) channels: recorded 10:00:00-10:00:03 and from
// 10:00:15 on (the DVR reports a skip of 10 s or more at once, a shorter one
// with its next report); daylight saving from 09:00 to 12:00 recorded.
dvrsim::DvrSimOptions recordedSim(int channels = 2) {
  auto o = test::simOptions(channels);
  o.fps = kFps;
  o.dvrClock = R + 2 * kHour;
  o.recordedDays = std::vector<std::int64_t>{};
  o.recordings = {{R, R + 3}, {R + 15, R + 2 * kHour}};
  o.dlsBegin = R - kHour;
  o.dlsEnd = R + 2 * kHour;
  return o;
}

std::string freshFolder(const std::string& name) {
  const std::string dir = test::scratchDir() + "/" + name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

ExportRequest request(int port, std::int64_t from, std::int64_t to, std::vector<int> channels,
                      const std::string& folder) {
  return {test::connectTo(port), from, to, std::move(channels), folder};
}

int mp4Files(const std::string& folder) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(folder)) n += e.path().extension() == ".mp4";
  return n;
}

TEST(Export, EachFileHoldsExactlyTheRecordedFramesOfTheRange) {
  dvrsim::DvrSim sim(recordedSim());
  const int port = sim.start();
  ASSERT_GT(port, 0) << sim.error();
  const std::string dir = freshFolder("exact");
  Watcher watcher;
  ExportSession exporter(watcher, test::playbackOptions(1));
  // Typed as shown: inside the daylight-saving window, an hour after the
  // recorded 10:00:01 to 10:00:17, across the gap from 10:00:03 to 10:00:15.
  std::string error;
  ASSERT_TRUE(exporter.start(request(port, R + 1 + kHour, R + 17 + kHour, {0, 1}, dir), &error)) << error;
  ASSERT_TRUE(test::waitUntil([&] { return watcher.finished(); }, 60s));
  exporter.wait();
  const ExportResult r = watcher.result();
  ASSERT_EQ(r.outcome, ExportOutcome::Done) << r.text;
  ASSERT_EQ(r.files.size(), 2u);

  std::vector<int> want;  // recorded seconds 1, 2, 15 and 16, every frame
  for (std::int64_t s : {R + 1, R + 2, R + 15, R + 16})
    for (int f = 0; f < kFps; ++f) want.push_back(testpattern::recordingFrameIndex(s, f, kFps));
  const std::int64_t frameUs = 1000000 / kFps;
  for (int ch = 0; ch < 2; ++ch) {
    SCOPED_TRACE("channel " + std::to_string(ch));
    const RecordingResult& f = r.files[static_cast<std::size_t>(ch)];
    EXPECT_TRUE(f.ok) << f.error;
    EXPECT_EQ(f.path, dir + "/127.0.0.1_CH" + std::to_string(ch + 1) + "_20100104-110001.mp4");
    EXPECT_EQ(f.firstUs, (R + 1) * 1000000);
    const test::Mp4Probe p = test::probeMp4(f.path, true);
    ASSERT_TRUE(p.opened) << p.error;
    EXPECT_TRUE(p.h264);
    EXPECT_EQ(p.width, 352);
    EXPECT_EQ(p.height, 240);
    EXPECT_EQ(p.creationTime, "2010-01-04T10:00:01.000000Z");
    EXPECT_EQ(p.decodeErrors, 0);
    std::string times;  // the file's frame times, to tell a mistimed frame from a missing one
    for (const auto& k : p.packets) times += " " + std::to_string(k.ptsUs);
    EXPECT_EQ(p.frameIndexes, want) << "first and last pictures: From and To less one frame, nothing else;"
                                    << " times:" << times;
    for (int c : p.channels) ASSERT_EQ(c, ch);
    ASSERT_EQ(p.packets.size(), want.size());
    EXPECT_NEAR(p.packets[2 * kFps].ptsUs, 14 * 1000000, frameUs) << "the gap stays in the timestamps";
    EXPECT_NEAR(p.durationUs, 16 * 1000000, frameUs) << "To - From";
  }
  const auto progress = watcher.progress();
  ASSERT_FALSE(progress.empty());
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i].percent, progress[i - 1].percent);
  EXPECT_GE(progress.front().reached, R + 1 + kHour) << "progress is told in shown time";
  EXPECT_LE(progress.back().reached, R + 17 + kHour);
  EXPECT_EQ(watcher.finishedCount(), 1);
}

// Cancelled, or the DVR gone: the files keep what was written, playable,
// named "-partial".
TEST(Export, CancelAndALostDvrKeepAPlayablePartialFile) {
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancel" : "dvr gone");
    dvrsim::DvrSim sim(recordedSim(1));
    const int port = sim.start();
    ASSERT_GT(port, 0) << sim.error();
    const std::string dir = freshFolder(cancel ? "cancel" : "gone");
    Watcher watcher;
    ExportSession exporter(watcher, test::playbackOptions(1));
    std::string error;
    ASSERT_TRUE(exporter.start(request(port, R + 15 + kHour, R + 600 + kHour, {0}, dir), &error)) << error;
    // Two seconds of video have been timed and queued.
    ASSERT_TRUE(test::waitUntil(
        [&] {
          const auto p = watcher.progress();
          return watcher.finished() || (!p.empty() && p.back().reached >= R + 17 + kHour);
        },
        60s));
    if (cancel)
      exporter.cancel();
    else
      sim.stop();
    ASSERT_TRUE(test::waitUntil([&] { return watcher.finished(); }, 30s));
    exporter.wait();
    const ExportResult r = watcher.result();
    EXPECT_EQ(r.outcome, cancel ? ExportOutcome::Cancelled : ExportOutcome::SessionEnded) << r.text;
    EXPECT_FALSE(r.text.empty());
    ASSERT_EQ(r.files.size(), 1u);
    const RecordingResult& f = r.files[0];
    EXPECT_EQ(f.path, dir + "/127.0.0.1_CH1_20100104-110015-partial.mp4");
    EXPECT_TRUE(fs::exists(f.path));
    EXPECT_EQ(mp4Files(dir), 1);
    const test::Mp4Probe p = test::probeMp4(f.path, true);
    ASSERT_TRUE(p.opened) << p.error;
    EXPECT_EQ(p.packets.size(), f.frames);
    EXPECT_GE(f.frames, 2u * kFps);
    EXPECT_EQ(p.decodeErrors, 0);
    for (std::size_t i = 0; i < p.frameIndexes.size(); ++i)
      ASSERT_EQ(p.frameIndexes[i], testpattern::recordingFrameIndex(R + 15 + static_cast<std::int64_t>(i) / kFps,
                                                                     static_cast<int>(i) % kFps, kFps));
  }
}

// Refused before a file is made: the export ends with the reason, and the
// folder stays empty.
TEST(Export, WhatTheDvrRefusesEndsTheExportWithItsText) {
  struct Case {
    const char* name;
    std::optional<int> loginResult;
    std::int64_t from;
    std::vector<int> channels;
    ExportOutcome outcome;
    const char* text;  // "" = the session's own end text
  };
  const Case cases[] = {
      {"channel the DVR lacks", {}, R + 15, {0, 4}, ExportOutcome::BadRequest,
       "Channel 5 does not exist: the DVR has 4 channel(s)."},
      {"day not recorded", {}, R + 2 * 86400, {0}, ExportOutcome::BadRequest,
       "The DVR has no recording on 2010-01-06."},
      {"refused session", -4, R + 15, {0}, ExportOutcome::SessionEnded, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto o = recordedSim(4);
    o.forcedLoginResult = c.loginResult;
    dvrsim::DvrSim sim(o);
    const int port = sim.start();
    ASSERT_GT(port, 0) << sim.error();
    const std::string dir = freshFolder("refused");
    Watcher watcher;
    ExportSession exporter(watcher, test::playbackOptions(1));
    std::string error;
    ASSERT_TRUE(exporter.start(request(port, c.from, c.from + 60, c.channels, dir), &error)) << error;
    ASSERT_TRUE(test::waitUntil([&] { return watcher.finished(); }, 60s));
    exporter.wait();
    const ExportResult r = watcher.result();
    EXPECT_EQ(r.outcome, c.outcome);
    if (*c.text) {
      EXPECT_EQ(r.text, c.text);
    } else {
      EXPECT_EQ(r.end.reason, EndReason::Refused);
      EXPECT_FALSE(r.text.empty());
      EXPECT_EQ(r.text, r.end.text);
    }
    EXPECT_TRUE(r.files.empty());
    EXPECT_EQ(mp4Files(dir), 0);
  }
}

TEST(Export, RequestsThatCannotStartNameTheField) {
  const std::string dir = freshFolder("checks");
  const std::string file = dir + "/a-file";
  std::ofstream(file) << "x";
  struct Case {
    std::int64_t from, to;
    std::vector<int> channels;
    std::string folder;
    std::string text;
  };
  const Case cases[] = {
      {R + 60, R + 60, {0}, dir, "From (2010-01-04 10:01:00) is not before To (2010-01-04 10:01:00)."},
      {R + 61, R + 60, {0}, dir, "From (2010-01-04 10:01:01) is not before To (2010-01-04 10:01:00)."},
      {0, R, {0}, dir, "From is outside the times the DVR can play (1970 to 2038)."},
      {R, 0x80000000LL, {0}, dir, "To is outside the times the DVR can play (1970 to 2038)."},
      {R, R + 60, {}, dir, "No channel was chosen."},
      {R, R + 60, {16}, dir, "Channel 17 does not exist: channels are 1 to 16."},
      {R, R + 60, {2, 2}, dir, "Channel 3 is named twice."},
      {R, R + 60, {0}, dir + "/missing", "The folder \"" + dir + "/missing\" does not exist."},
      {R, R + 60, {0}, file, "\"" + file + "\" is not a folder."},
  };
  Watcher watcher;
  ExportSession exporter(watcher);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(checkExportRequest({{}, c.from, c.to, c.channels, c.folder}), c.text);
    std::string error;
    EXPECT_FALSE(exporter.start({{"127.0.0.1", 9}, c.from, c.to, c.channels, c.folder}, &error));
    EXPECT_EQ(error, c.text);
  }
  EXPECT_EQ(watcher.finishedCount(), 0) << "nothing started, nothing reported";
}

}  // namespace
}  // namespace vyx
