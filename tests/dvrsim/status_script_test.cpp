// The status script on its own: what each channel reports at a moment, the
// motion mask, and the --status, --status-file and --status-loop options.
#include "status_script.h"

#include <gtest/gtest.h>

#include <fstream>

#include "options.h"
#include "sim_fixture.h"

namespace vyx::dvrsim {
namespace {

// Script times are absolute microseconds; atMs turns a millisecond offset from this origin into
// one, so atMs(500) is 5,500,000.
constexpr std::int64_t kOrigin = 5'000'000;  // µs

std::int64_t atMs(std::int64_t ms) {
  return kOrigin + ms * 1000;
}

// Entries apply from their time on, to their channel or to all, and change
// only the fields they name; later entries of one time win; entries are
// taken by time whatever their order on the command line.
TEST(DvrSimStatusScript, EachChannelsStatusAtAMoment) {
  // The second argument is the loop length in ms; MotionMaskAndLoop shows a nonzero value starting
  // the script over, while these tests pass 0 and expect no starting over.
  StatusScript s(
      test::statusEntries({"500:ch=1,record=0", "0:hdd=777,alarm=1", "0:ch=1,record=1,motion=5,video_loss=1",
                           "0:ch=1,alarm=2", "900:video_loss=0,hdd=123"}),
      0);
  s.start(kOrigin);
  // Traces: channel 1 at 0 ms has alarm 2 because its own entry of the same time overrides the
  // all-channel alarm=1, and hdd 777 from the all-channel entry; at 500 ms only record changes; at
  // 900 ms video_loss and hdd change for every channel. Channel -1 gets the defaults, hdd 1000000
  // and zeros.
  struct Case {
    int channel;
    std::int64_t ms;
    int record, motion, alarm;
    bool videoLoss;
    std::uint32_t hdd;
  } cases[] = {
      {0, 0, 0, 0, 1, false, 777},         {1, 0, 1, 5, 2, true, 777},    {1, 499, 1, 5, 2, true, 777},
      {1, 500, 0, 5, 2, true, 777},        {1, 900, 0, 5, 2, false, 123}, {15, 1000, 0, 0, 1, false, 123},
      {-1, 1000, 0, 0, 0, false, 1000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("channel " + std::to_string(c.channel) + " at " + std::to_string(c.ms) + " ms");
    const ChannelStatus st = s.at(c.channel, atMs(c.ms));
    EXPECT_EQ(st.record, c.record);
    EXPECT_EQ(st.motion, c.motion);
    EXPECT_EQ(st.alarm, c.alarm);
    EXPECT_EQ(st.videoLoss, c.videoLoss);
    EXPECT_EQ(st.hdd, c.hdd);
  }
  // Before the first entry: the defaults.
  StatusScript late(test::statusEntries({"100:record=1"}), 0);
  late.start(kOrigin);
  EXPECT_EQ(late.at(3, atMs(99)).record, 0);
  EXPECT_EQ(late.at(3, atMs(99)).hdd, 1000000u);
}

TEST(DvrSimStatusScript, MotionMaskAndLoop) {
  StatusScript s(test::statusEntries({"0:ch=2,motion=1", "0:ch=5,motion=3", "200:ch=2,motion=0"}), 300);
  s.start(kOrigin);
  EXPECT_TRUE(s.scriptsMotion());
  // One bit per channel: channel 2 is 0x0004 and channel 5 is 0x0020, together 0x0024; at 200 ms
  // channel 2's bit clears.
  EXPECT_EQ(s.motionMask(atMs(0)), 0x0024);
  EXPECT_EQ(s.motionMask(atMs(199)), 0x0024);
  EXPECT_EQ(s.motionMask(atMs(200)), 0x0020);
  EXPECT_EQ(s.motionMask(atMs(300)), 0x0024) << "the loop starts over";
  // With a 300 ms loop, 3250 ms falls at 250 ms into a pass, after channel 2's motion ended, so
  // only 0x0020 remains.
  EXPECT_EQ(s.motionMask(atMs(3250)), 0x0020);
  // false when no entry names motion.
  EXPECT_FALSE(StatusScript(test::statusEntries({"0:record=1"}), 0).scriptsMotion());
}

TEST(DvrSimStatusScript, EntriesFilesAndOptions) {
  std::string error;
  // hdd accepts a hexadecimal value, so 0x10 is read as 16.
  auto e = parseStatusEntry("1500:ch=3,record=1,motion=1,alarm=0,video_loss=1,hdd=0x10", &error);
  ASSERT_TRUE(e) << error;
  EXPECT_EQ(e->atMs, 1500);
  EXPECT_EQ(e->channel, 3);
  EXPECT_EQ(e->record, 1);
  EXPECT_EQ(e->motion, 1);
  EXPECT_EQ(e->alarm, 0);
  EXPECT_EQ(e->videoLoss, true);
  EXPECT_EQ(e->hdd, 16u);
  EXPECT_EQ(parseStatusEntry("0:record=1", &error)->channel, -1);
  // Refused: no time, a non-numeric or negative time, no fields, a channel with no field, channel
  // 16, record over 255, video_loss 2, an unknown field, and a field without a value.
  for (const char* bad : {"", "record=1", "x:record=1", "-1:record=1", "0:", "0:ch=2", "0:ch=16,record=1",
                          "0:record=256", "0:video_loss=2", "0:speed=1", "0:record"}) {
    EXPECT_FALSE(parseStatusEntry(bad, &error)) << bad;
  }

  const std::string file = test::cacheDir() + "/status.txt";
  // Comment lines, blank lines and surrounding spaces are skipped, and file entries follow the
  // --status one, so status[2] is the file's second entry.
  std::ofstream(file) << "# a recording that stops\n\n  0:ch=0,record=1\n1000:ch=0,record=0  \n";
  const char* argv[] = {"vyx-dvrsim", "--status",      "0:alarm=1", "--status-file",
                        file.c_str(), "--status-loop", "2000"};
  auto p = parseCommandLine(7, argv);
  ASSERT_EQ(p.error, "");
  ASSERT_EQ(p.options.status.size(), 3u);
  EXPECT_EQ(p.options.status[2].atMs, 1000);
  EXPECT_EQ(p.options.status[2].record, 0);
  EXPECT_EQ(p.options.statusLoopMs, 2000);

  std::ofstream(file) << "0:ch=0,record=1\nnonsense\n";
  const char* badFile[] = {"vyx-dvrsim", "--status-file", file.c_str()};
  // The error gives the file name, the line number of the bad line and the entry text.
  EXPECT_NE(parseCommandLine(3, badFile).error.find("status.txt:2: --status nonsense"), std::string::npos);
  const char* beyond[] = {"vyx-dvrsim", "--status", "2000:record=1", "--status-loop", "2000"};
  // An entry at 2000 ms is refused under a 2000 ms loop, so entry times must lie before the loop's
  // end.
  EXPECT_NE(parseCommandLine(5, beyond).error, "");
  const char* missing[] = {"vyx-dvrsim", "--status-file", "/nonexistent/status.txt"};
  EXPECT_NE(parseCommandLine(3, missing).error, "");
  const char* lenient[] = {"vyx-dvrsim", "--lenient"};
  EXPECT_FALSE(parseCommandLine(2, lenient).options.strict);
  // With argc 1 the --lenient argument is never read, so strict keeps its default of true.
  EXPECT_TRUE(parseCommandLine(1, lenient).options.strict);
}

}  // namespace
}  // namespace vyx::dvrsim
