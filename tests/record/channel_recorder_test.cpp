// The channel recorder fed through the media path's frame taps, as the
// receive thread feeds it: frames timed by the sender reports, the file
// finished or marked partial, and a write limit that stops one recorder
// cleanly.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "child_run.h"
#include "clip_frames.h"
#include "media/frame_taps.h"
#include "mp4_probe.h"
#include "record/channel_recorder.h"
#include "scratch_dir.h"
#include "wait_until.h"

namespace vyx {
namespace {

constexpr std::int64_t kT0 = 1262304000;  // 2010-01-01 00:00:00
constexpr int kCh = 5;
constexpr int kFrames = 60;

const std::vector<test::ClipAu>& clip() {
  return test::clipAus(kCh, 352, 240, 30, kFrames);
}

std::string freshPath(const std::string& name) {
  const std::string path = test::scratchDir() + "/" + name + ".mp4";
  std::remove(path.c_str());
  std::remove((test::scratchDir() + "/" + name + "-partial.mp4").c_str());
  return path;
}

// An RTCP sender report as it comes off the wire: NTP time of `second` and
// `rtp`.
std::vector<std::uint8_t> senderReport(std::int64_t second, std::uint32_t rtp) {
  std::vector<std::uint8_t> p(28, 0);
  p[0] = 0x80;
  p[1] = 200;
  putBe16(&p[2], 6);
  putBe32(&p[8], static_cast<std::uint32_t>(second + 2208988800LL));
  putBe32(&p[16], rtp);
  return p;
}

void offer(FrameTaps& taps, int index, std::uint32_t rtp) {
  const test::ClipAu& au = clip()[static_cast<std::size_t>(index % kFrames)];
  TappedFrame f;
  f.channel = kCh;
  f.data = au.bytes.data();
  f.size = au.bytes.size();
  f.rtp_timestamp = rtp;
  f.key = au.key;
  taps.offerFrame(f);
}

TEST(RecordChannelRecorder, RecordsWhatTheTapOffersInDvrTime) {
  const std::string path = freshPath("recorder");
  ChannelRecorder rec({kCh, path, {Mp4Writer::Layout::Fragmented}, 2 * 1024 * 1024});
  std::string error;
  ASSERT_TRUE(rec.start(&error)) << error;
  FrameTaps taps;
  taps.setSink(kCh, &rec);
  const std::uint32_t r0 = 0xFFFF0000u;  // the RTP time wraps during the clip
  const auto sr = senderReport(kT0, r0);
  taps.offerSenderReport(kCh, ByteView(sr.data(), sr.size()));
  // Frames 20..29 come before any key frame and are not kept; a jump of an
  // hour in the recording between frames 44 and 45.
  for (int i = 20; i < kFrames; ++i) {
    if (i == 45) {
      const auto jump = senderReport(kT0 + 3600 + 1, r0 + 45 * 3000);
      taps.offerSenderReport(kCh, ByteView(jump.data(), jump.size()));
    }
    offer(taps, i, r0 + static_cast<std::uint32_t>(i) * 3000);
  }
  taps.setSink(kCh, nullptr);
  const RecordingResult r = rec.stop();
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.path, path);
  EXPECT_EQ(r.frames, 30u);
  EXPECT_EQ(r.firstUs, kT0 * 1000000 + 1000000);
  EXPECT_EQ(r.lastUs, (kT0 + 3601) * 1000000 + DvrFrameClock::ticksToMicros(14 * 3000));
  EXPECT_EQ(r.clockJumps, 1u);
  EXPECT_EQ(r.queueDrops, 0u);
  EXPECT_EQ(r.width, 352);

  const test::Mp4Probe p = test::probeMp4(path, true);
  EXPECT_EQ(p.creationTime, "2010-01-01T00:00:01.000000Z");
  ASSERT_EQ(p.packets.size(), 30u);
  EXPECT_NEAR(p.packets[14].ptsUs, 14 * 33333, 12);
  EXPECT_NEAR(p.packets[15].ptsUs, 3600 * 1000000LL, 12);
  std::vector<int> expected;
  for (int i = 30; i < kFrames; ++i) expected.push_back(i);
  EXPECT_EQ(p.frameIndexes, expected);
}

// Playback: RTP time is when the DVR sent each frame, late by its jitter
// and, after a stall, by the stall for good; the report before the first
// frame carries its recorded time. Frames keep the recorded times counted
// from the report, so exactly [From, To) is kept.
TEST(RecordChannelRecorder, PlaybackFramesKeepTheirRecordedTimesThroughAStall) {
  const std::string path = freshPath("playback");
  ChannelRecorder::Options o{kCh, path, {Mp4Writer::Layout::Plain}, 2 * 1024 * 1024};
  o.fromUs = kT0 * 1000000;
  o.toUs = kT0 * 1000000 + 1500000;  // frame 45 is the first at To
  o.needsReport = true;
  o.countFromReport = true;
  ChannelRecorder rec(std::move(o));
  ASSERT_TRUE(rec.start(nullptr));
  FrameTaps taps;
  taps.setSink(kCh, &rec);
  const std::uint32_t r0 = 5000;
  const auto sr = senderReport(kT0, r0);
  taps.offerSenderReport(kCh, ByteView(sr.data(), sr.size()));
  for (int i = 0; i < kFrames && !rec.reachedEnd(); ++i) {
    std::uint32_t late = i >= 6 && i % 4 == 1 ? 1200 : 0;  // 13 ms late now and then
    if (i >= 40) late += 9000;                              // a 100 ms stall
    offer(taps, i, r0 + static_cast<std::uint32_t>(i) * 3000 + late);
  }
  EXPECT_TRUE(rec.reachedEnd());
  taps.setSink(kCh, nullptr);
  const RecordingResult r = rec.stop();
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.frames, 45u) << r.refused << " refused, " << r.queueDrops << " dropped";
  EXPECT_EQ(r.firstUs, kT0 * 1000000);
  EXPECT_EQ(r.lastUs, kT0 * 1000000 + DvrFrameClock::ticksToMicros(44 * 3000));
  const test::Mp4Probe p = test::probeMp4(path, true);
  ASSERT_EQ(p.packets.size(), 45u);
  for (std::size_t i = 0; i < p.packets.size(); ++i)
    EXPECT_NEAR(p.packets[i].ptsUs, DvrFrameClock::ticksToMicros(static_cast<std::int64_t>(i) * 3000), 12) << i;
}

// A DVR falling behind at the start sends long steps: the first frames are
// timed ahead until the second report gives the period; from that report
// on the frames are back on their recorded times, so To still ends the
// file at the right frame.
TEST(RecordChannelRecorder, PlaybackFramesAheadAtTheStartAreBackAtTheNextReport) {
  const std::string path = freshPath("playback-start");
  ChannelRecorder::Options o{kCh, path, {Mp4Writer::Layout::Plain}, 2 * 1024 * 1024};
  o.fromUs = kT0 * 1000000;
  o.toUs = kT0 * 1000000 + 1500000;
  o.needsReport = true;
  o.countFromReport = true;
  ChannelRecorder rec(std::move(o));
  ASSERT_TRUE(rec.start(nullptr));
  FrameTaps taps;
  taps.setSink(kCh, &rec);
  std::uint32_t rtp = 5000;
  for (int i = 0; i < kFrames && !rec.reachedEnd(); ++i) {
    if (i == 0 || i == 30) {
      const auto sr = senderReport(kT0 + i / 30, rtp);
      taps.offerSenderReport(kCh, ByteView(sr.data(), sr.size()));
    }
    offer(taps, i, rtp);
    rtp += i < 30 ? 3600 : 3000;  // 25 fps by the RTP steps of the first second
  }
  EXPECT_TRUE(rec.reachedEnd());
  taps.setSink(kCh, nullptr);
  const RecordingResult r = rec.stop();
  ASSERT_TRUE(r.ok) << r.error << " " << r.refused << " refused, " << r.frames << " frames";
  EXPECT_EQ(r.frames, 45u);
  EXPECT_EQ(r.lastUs, kT0 * 1000000 + DvrFrameClock::ticksToMicros(44 * 3000));
}

TEST(RecordChannelRecorder, StopAsPartialMarksTheFile) {
  const std::string path = freshPath("cancelled");
  ChannelRecorder rec({kCh, path, {}, 1024 * 1024});
  ASSERT_TRUE(rec.start(nullptr));
  FrameTaps taps;
  taps.setSink(kCh, &rec);
  for (int i = 0; i < 10; ++i) offer(taps, i, static_cast<std::uint32_t>(i) * 3000);
  taps.setSink(kCh, nullptr);
  const RecordingResult r = rec.stop(true);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.path, test::scratchDir() + "/cancelled-partial.mp4");
  EXPECT_EQ(test::probeMp4(r.path, false).packets.size(), 10u);
  EXPECT_EQ(rec.stop().path, r.path) << "a second stop reports the same";

  ChannelRecorder nowhere({kCh, test::scratchDir() + "/no-such-folder/x.mp4", {}, 1024 * 1024});
  std::string error;
  EXPECT_FALSE(nowhere.start(&error));
  const RecordingResult none = nowhere.stop();
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.error, error);
  EXPECT_TRUE(none.path.empty());
}

// A writer that takes its batches rarely (an export's) still has every
// queued frame in the file when it is cancelled: stop writes what the queue
// holds before the file is finished.
TEST(RecordChannelRecorder, CancelWritesEveryQueuedFrameOfARareBatch) {
  const std::string path = freshPath("rare-batch");
  ChannelRecorder::Options o{kCh, path, {Mp4Writer::Layout::Plain}, 2 * 1024 * 1024};
  o.batchPeriod = std::chrono::hours(1);
  ChannelRecorder rec(std::move(o));
  ASSERT_TRUE(rec.start(nullptr));
  FrameTaps taps;
  taps.setSink(kCh, &rec);
  for (int i = 0; i < 20; ++i) offer(taps, i, static_cast<std::uint32_t>(i) * 3000);
  taps.setSink(kCh, nullptr);
  const RecordingResult r = rec.stop(true);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.frames, 20u);
  const test::Mp4Probe p = test::probeMp4(r.path, true);
  ASSERT_EQ(p.packets.size(), 20u);
  std::vector<int> expected(20);
  for (int i = 0; i < 20; ++i) expected[static_cast<std::size_t>(i)] = i;
  EXPECT_EQ(p.frameIndexes, expected);
}

TEST(RecordChannelRecorder, FullDiskStopsThisChannelWithAPlayablePartialFile) {
  ASSERT_EQ(clip().size(), 60u);
  const std::string path = freshPath("limited");
  const test::ChildRun child = test::runInChild([&](int fd) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit lim{300 * 1024, 300 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(2);
    ChannelRecorder rec({kCh, path, {}, 2 * 1024 * 1024});
    if (!rec.start(nullptr)) ::_exit(3);
    FrameTaps taps;
    taps.setSink(kCh, &rec);
    for (int i = 0; !rec.failed() && i < 200000; ++i) offer(taps, i, static_cast<std::uint32_t>(i) * 3000);
    // Frames offered after the failure are ignored.
    offer(taps, 0, 0);
    taps.setSink(kCh, nullptr);
    const RecordingResult r = rec.stop();
    test::report(fd, std::to_string(r.ok) + " " + std::to_string(r.frames) + " " + r.path + " " + r.error);
  });
  ASSERT_TRUE(child.exitedZero);
  const std::string& line = child.report;

  int ok = -1;
  unsigned long frames = 0;
  char file[512] = {};
  ASSERT_EQ(std::sscanf(line.c_str(), "%d %lu %511s", &ok, &frames, file), 3) << line;
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(std::string(file), test::scratchDir() + "/limited-partial.mp4");
  EXPECT_NE(line.find("the file has reached the largest size allowed"), std::string::npos) << line;
  const test::Mp4Probe p = test::probeMp4(file, true);
  ASSERT_TRUE(p.opened) << p.error;
  EXPECT_EQ(p.packets.size(), frames);
  EXPECT_EQ(p.decodeErrors, 0);
}

}  // namespace
}  // namespace vyx
