// MP4 files written by Mp4Writer and read back with libavformat and
// libavcodec: codec, size, frames, times, creation time; gaps kept; the
// start at the first key frame; refused frames; names never reused; a
// fragmented file whose writer was killed; a file that hits its size limit.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "child_run.h"
#include "clip_frames.h"
#include "mp4_probe.h"
#include "record/mp4_writer.h"
#include "scratch_dir.h"

namespace vyx {
namespace {

using Layout = Mp4Writer::Layout;
using Result = Mp4Writer::Result;

constexpr std::int64_t kT0us = 1262304000LL * 1000000;  // 2010-01-01 00:00:00
constexpr std::int64_t kFrameUs = 33333;                  // 30 fps
constexpr int kFrames = 60;                               // key frames at 0 and 30

// Every test draws its frames from this one clip; its 352x240 size and kFrames count are what the
// probe results are checked against.
const std::vector<test::ClipAu>& clip() {
  return test::clipAus(3, 352, 240, 30, kFrames);
}

// Removing a leftover file matters: the writer never replaces a file (see NeverReplacesAFile), so
// a stale one would send it to a "-2" name.
std::string freshPath(const std::string& name) {
  const std::string path = test::scratchDir() + "/" + name + ".mp4";
  std::remove(path.c_str());
  return path;
}

// -1 means no file exists at the path, which FileWithoutPicturesIsNotKept relies on.
std::int64_t fileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

std::vector<int> range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i < to; ++i) v.push_back(i);
  return v;
}

class Mp4Layout : public ::testing::TestWithParam<Layout> {
 protected:
  // The layout comes from the test parameter; the second option is one second, 1,000,000 µs.
  Mp4Writer::Options options() const { return {GetParam(), std::chrono::microseconds(1000000)}; }
  const char* tag() const { return GetParam() == Layout::Plain ? "plain" : "frag"; }
};

TEST_P(Mp4Layout, ReadsBackFrameForFrame) {
  const std::string path = freshPath(std::string("whole-") + tag());
  Mp4Writer w;
  ASSERT_TRUE(w.open(path, options(), nullptr));
  for (int i = 0; i < kFrames; ++i)
    ASSERT_EQ(w.write(clip()[i].view(), kT0us + i * kFrameUs, clip()[i].key), Result::Written) << i;
  ASSERT_TRUE(w.finish()) << w.error();
  EXPECT_EQ(w.totals().frames, 60u);
  EXPECT_EQ(w.totals().firstUs, kT0us);
  EXPECT_EQ(w.totals().lastUs, kT0us + 59 * kFrameUs);
  // The disk space kept ahead of the writes was given back.
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // st_blocks counts 512-byte units, so the space actually allocated may exceed the file's size by
  // at most 64 KiB.
  EXPECT_LE(st.st_blocks * 512, st.st_size + 64 * 1024);

  const test::Mp4Probe p = test::probeMp4(path, true);
  ASSERT_TRUE(p.opened) << p.error;
  EXPECT_TRUE(p.h264);
  EXPECT_EQ(p.width, 352);
  EXPECT_EQ(p.height, 240);
  EXPECT_EQ(p.creationTime, "2010-01-01T00:00:00.000000Z");
  ASSERT_EQ(p.packets.size(), 60u);
  for (int i = 0; i < kFrames; ++i) {
    // 90 kHz ticks: within 11 µs of the time given.
    EXPECT_NEAR(p.packets[i].ptsUs, i * kFrameUs, 12) << i;
    EXPECT_EQ(p.packets[i].key, i % 30 == 0) << i;
  }
  // Sixty frames of 1/30 s: two seconds, the last frame lasting as long as
  // the one before it.
  EXPECT_NEAR(p.durationUs, 60 * kFrameUs, 50);
  EXPECT_EQ(p.frameIndexes, range(0, 60));
  EXPECT_EQ(p.decodeErrors, 0);
}

TEST_P(Mp4Layout, GapStaysAGapAndNoFrameIsInvented) {
  const std::string path = freshPath(std::string("gap-") + tag());
  Mp4Writer w;
  ASSERT_TRUE(w.open(path, options(), nullptr));
  // A 10-second jump from frame 30 on, which is a key frame.
  const std::int64_t gap = 10 * 1000000;
  for (int i = 0; i < kFrames; ++i) {
    const std::int64_t t = kT0us + i * kFrameUs + (i >= 30 ? gap : 0);
    ASSERT_EQ(w.write(clip()[i].view(), t, clip()[i].key), Result::Written);
  }
  ASSERT_TRUE(w.finish());
  const test::Mp4Probe p = test::probeMp4(path, true);
  ASSERT_EQ(p.packets.size(), 60u);
  // Frame 30 follows frame 29 by the gap plus one frame: 10,033,333 µs.
  EXPECT_NEAR(p.packets[30].ptsUs - p.packets[29].ptsUs, gap + kFrameUs, 12);
  EXPECT_NEAR(p.packets[59].ptsUs, gap + 59 * kFrameUs, 12);
  // The duration includes the gap rather than closing it up.
  EXPECT_NEAR(p.durationUs, gap + 60 * kFrameUs, 50);
  EXPECT_EQ(p.frameIndexes, range(0, 60));
}

TEST_P(Mp4Layout, StartsAtTheFirstKeyFrame) {
  const std::string path = freshPath(std::string("late-") + tag());
  Mp4Writer w;
  ASSERT_TRUE(w.open(path, options(), nullptr));
  // start is 7.5 s after kT0us. Frames 0 to 4 are never given and frames 5 to 29 wait for a key
  // frame, so frame 30, at start + 999,990 µs = 8.49999 s after kT0us, is the first one written.
  const std::int64_t start = kT0us + 7500000;
  for (int i = 5; i < kFrames; ++i)
    EXPECT_EQ(w.write(clip()[i].view(), start + i * kFrameUs, clip()[i].key),
              i < 30 ? Result::WaitingForKey : Result::Written)
        << i;
  ASSERT_TRUE(w.finish());
  EXPECT_EQ(w.totals().firstUs, start + 30 * kFrameUs);
  const test::Mp4Probe p = test::probeMp4(path, true);
  // Frame 30 came at 00:00:08.49999; the MP4 header keeps whole seconds.
  EXPECT_EQ(p.creationTime, "2010-01-01T00:00:08.000000Z");
  ASSERT_EQ(p.packets.size(), 30u);
  // Times in the file are counted from the first written frame, so frame 30 sits at 0.
  EXPECT_EQ(p.packets[0].ptsUs, 0);
  EXPECT_EQ(p.frameIndexes, range(30, 60));
}

TEST_P(Mp4Layout, RefusedFramesLeaveTheFileWhole) {
  const std::string path = freshPath(std::string("refused-") + tag());
  Mp4Writer w;
  ASSERT_TRUE(w.open(path, options(), nullptr));
  const std::vector<std::uint8_t> noStartCode = {0, 0, 1, 0x41, 0x9A};
  for (int i = 0; i < kFrames; ++i) {
    const std::int64_t t = kT0us + i * kFrameUs;
    ASSERT_EQ(w.write(clip()[i].view(), t, clip()[i].key), Result::Written);
    // After frame 10, three bad writes in a row: a malformed access unit, a repeat of frame 10's
    // time and an earlier time. Each is refused, and the following good frames are still written
    // without a hole.
    if (i == 10) {
      EXPECT_EQ(w.write(ByteView(noStartCode.data(), noStartCode.size()), t + 1, false), Result::Rejected);
      EXPECT_EQ(w.write(clip()[i].view(), t, false), Result::Rejected) << "same time again";
      EXPECT_EQ(w.write(clip()[i].view(), t - kFrameUs, false), Result::Rejected) << "earlier time";
    }
  }
  ASSERT_TRUE(w.finish());
  const test::Mp4Probe p = test::probeMp4(path, true);
  EXPECT_EQ(p.frameIndexes, range(0, 60));
  EXPECT_EQ(p.decodeErrors, 0);
}

// The name generator gives the instances readable names instead of numbers.
INSTANTIATE_TEST_SUITE_P(Record, Mp4Layout, ::testing::Values(Layout::Plain, Layout::Fragmented),
                         [](const auto& info) { return info.param == Layout::Plain ? "Plain" : "Fragmented"; });

TEST(RecordMp4Writer, NeverReplacesAFile) {
  const std::string path = freshPath("taken");
  const std::string second = test::scratchDir() + "/taken-2.mp4";
  const std::string partial = test::scratchDir() + "/taken-2-partial.mp4";
  std::remove(second.c_str());
  std::remove(partial.c_str());
  // Both the target name and the name addSuffix would produce already exist, holding text that
  // must survive.
  std::ofstream(path) << "keep me";
  std::ofstream(partial) << "keep me too";
  Mp4Writer w;
  ASSERT_TRUE(w.open(path, {}, nullptr));
  // The taken name moves the writer to taken-2.mp4.
  EXPECT_EQ(w.path(), second);
  // Only three frames; the results are not checked, only the count read back.
  for (int i = 0; i < 3; ++i) w.write(clip()[i].view(), kT0us + i * kFrameUs, clip()[i].key);
  ASSERT_TRUE(w.finish());
  ASSERT_TRUE(w.addSuffix("partial"));
  // taken-2-partial.mp4 is taken as well, so the renamed file gets another "-2".
  EXPECT_EQ(w.path(), test::scratchDir() + "/taken-2-partial-2.mp4");
  // Without decoding only the packets are counted.
  EXPECT_EQ(test::probeMp4(w.path(), false).packets.size(), 3u);
  std::string kept;
  std::getline(std::ifstream(path), kept);
  EXPECT_EQ(kept, "keep me");
  std::getline(std::ifstream(partial), kept);
  EXPECT_EQ(kept, "keep me too");
  std::remove(w.path().c_str());
}

TEST(RecordMp4Writer, FileWithoutPicturesIsNotKept) {
  const std::string path = freshPath("empty");
  Mp4Writer w;
  ASSERT_TRUE(w.open(path, {}, nullptr));
  // Frame 1 is not a key frame, so nothing is written and finish fails and removes the file.
  EXPECT_EQ(w.write(clip()[1].view(), kT0us, false), Result::WaitingForKey);
  EXPECT_FALSE(w.finish());
  EXPECT_NE(w.error().find("No picture was received"), std::string::npos) << w.error();
  EXPECT_EQ(fileSize(path), -1);
  std::string error;
  Mp4Writer none;
  // open reports why it failed through its error argument, here the system's text for a missing
  // folder.
  EXPECT_FALSE(none.open(test::scratchDir() + "/no-such-folder/x.mp4", {}, &error));
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

// A child process writes frames and reports through a pipe; the parent
// looks at the file. What the child does is given as a function.
template <typename F>
int inChild(F body) {
  // The child runs body and ends with _exit, which skips atexit handlers and the test framework's
  // teardown; the parent gets the pid, or -1 if fork failed.
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  return pid;
}

TEST(RecordMp4Writer, KilledFragmentedWriterLeavesItsFragments) {
  ASSERT_EQ(clip().size(), 60u);  // encoded here, not in the child
  const std::string path = freshPath("killed");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = inChild([&] {
    Mp4Writer w;
    // Exit codes 2 and 3 mark failures in the child; a child that gets as far as pause ends only
    // by the signal.
    if (!w.open(path, {Layout::Fragmented, std::chrono::microseconds(1000000)}, nullptr)) ::_exit(2);
    // 45 frames: key frames at 0 and 30, then frames 31 to 44.
    for (int i = 0; i < 45; ++i) w.write(clip()[i].view(), kT0us + i * kFrameUs, clip()[i].key);
    const char c = 'x';
    if (::write(ready[1], &c, 1) != 1) ::_exit(3);
    ::pause();  // killed here, with frames 30.. still in its current fragment
  });
  ASSERT_GT(pid, 0);
  char c = 0;
  // Blocking on the one byte makes the kill come only after all 45 writes returned.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  // The child must have died by the signal, not exited on its own.
  ASSERT_TRUE(WIFSIGNALED(status));

  // The fragment that the key frame 30 closed is in the file, whole.
  const test::Mp4Probe p = test::probeMp4(path, true);
  ASSERT_TRUE(p.opened) << p.error;
  EXPECT_EQ(p.width, 352);
  // Frames 30 to 44 were still in the fragment being built and are lost.
  EXPECT_EQ(p.frameIndexes, range(0, 30));
  EXPECT_EQ(p.decodeErrors, 0);
}

class SizeLimit : public ::testing::TestWithParam<Layout> {};

TEST_P(SizeLimit, StopsPlayableWithTheReason) {
  ASSERT_EQ(clip().size(), 60u);
  const bool frag = GetParam() == Layout::Fragmented;
  const std::string path = freshPath(frag ? "limit-frag" : "limit-plain");
  // 400 KiB, the most the child may write to any file.
  constexpr rlim_t kLimit = 400 * 1024;
  const test::ChildRun child = test::runInChild([&](int fd) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit lim{kLimit, kLimit};
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(2);
    Mp4Writer w;
    if (!w.open(path, {GetParam(), std::chrono::microseconds(1000000)}, nullptr)) ::_exit(3);
    int i = 0;
    Result r = Result::Written;
    // Writes until a result other than Written, capped at 100000. The clip repeats through i %
    // kFrames while times keep growing, so the file never runs out of frames.
    for (; i < 100000 && r == Result::Written; ++i) {
      const auto& au = clip()[static_cast<std::size_t>(i % kFrames)];
      r = w.write(au.view(), kT0us + i * kFrameUs, au.key);
    }
    // The report line is the result as a number, the frame count, then the writer's error text.
    test::report(fd, std::to_string(static_cast<int>(r)) + " " + std::to_string(w.totals().frames) + " " +
                         w.error() + "\n");
  });
  ASSERT_TRUE(child.exitedZero);
  const std::string& line = child.report;

  int result = -1;
  unsigned long frames = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "%d %lu", &result, &frames), 2) << line;
  EXPECT_EQ(result, static_cast<int>(Result::Stopped));
  EXPECT_NE(line.find("stopped: the file has reached the largest size allowed."), std::string::npos) << line;
  // The file never grew past the limit.
  EXPECT_LE(fileSize(path), static_cast<std::int64_t>(kLimit));
  EXPECT_GT(frames, 100u);

  const test::Mp4Probe p = test::probeMp4(path, true);
  ASSERT_TRUE(p.opened) << p.error;
  // Every frame the writer counted as taken is in the file.
  EXPECT_EQ(p.packets.size(), frames) << "every frame taken is in the file";
  ASSERT_FALSE(p.frameIndexes.empty());
  for (std::size_t i = 0; i < p.frameIndexes.size(); ++i)
    ASSERT_EQ(p.frameIndexes[i], static_cast<int>(i % kFrames)) << i;
  EXPECT_EQ(p.decodeErrors, 0);
}

INSTANTIATE_TEST_SUITE_P(Record, SizeLimit, ::testing::Values(Layout::Plain, Layout::Fragmented),
                         [](const auto& info) { return info.param == Layout::Plain ? "Plain" : "Fragmented"; });

}  // namespace
}  // namespace vyx
