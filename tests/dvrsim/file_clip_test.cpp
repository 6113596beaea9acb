// Camera-like streams: a clip read from a user's H.264 file (elementary
// stream or container), the --stream-file option, and a channel streaming it.
#include "file_clip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "clip_encoder.h"
#include "sim_fixture.h"

namespace vyx::dvrsim {
namespace {

namespace fs = std::filesystem;

// Writes each NAL unit of the frame behind a four-byte Annex B start code. The NAL type comes from
// the low five bits of the first byte. With withParameterSets false, SPS (7) and PPS (8) units are
// skipped, so a key frame can be written without them.
void appendAnnexB(std::ofstream& out, const ClipFrame& frame, bool withParameterSets = true) {
  static const char kStart[4] = {0, 0, 0, 1};
  for (const auto& nal : frame.nals) {
    const int type = nal[0] & 0x1f;
    if (!withParameterSets && (type == 7 || type == 8)) continue;
    out.write(kStart, 4);
    out.write(reinterpret_cast<const char*>(nal.data()), static_cast<std::streamsize>(nal.size()));
  }
}

class DvrSimFileClip : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::cacheDir() + "/file-clip";
    fs::create_directories(dir);
    std::string error;
    // The test relies on frames 0 and 30 being key frames, which the next assert checks: the file
    // layout below and the looped comparison both depend on it.
    auto clip = encodeClip(2, {352, 240, 30, 45}, &error);
    ASSERT_TRUE(clip) << error;
    source = std::move(*clip);
    ASSERT_TRUE(source.frames[0].key && source.frames[30].key);
    // As a camera recording may start: a few frames that need earlier ones,
    // and a second key frame without its SPS and PPS.
    elementary = dir + "/camera.h264";
    std::ofstream out(elementary, std::ios::binary);
    // The file first holds frames 25 to 29, which follow a key frame the file does not have, so a
    // reader must drop them before the first key frame.
    for (int i = 25; i < 30; ++i) appendAnnexB(out, source.frames[static_cast<std::size_t>(i)]);
    // The clip then follows whole, but frame 30 is written bare. A reader has to give that key
    // frame the parameter sets it saw earlier, or expectSameFrames fails on frame 30.
    for (std::size_t i = 0; i < source.frames.size(); ++i) appendAnnexB(out, source.frames[i], i != 30);
  }

  // Asserting the size first means the leading frames 25 to 29 must have been dropped. Each
  // frame's key flag and NAL bytes must then match source exactly.
  void expectSameFrames(const Clip& clip) {
    ASSERT_EQ(clip.frames.size(), source.frames.size());
    for (std::size_t i = 0; i < clip.frames.size(); ++i) {
      EXPECT_EQ(clip.frames[i].key, source.frames[i].key) << i;
      EXPECT_EQ(clip.frames[i].nals, source.frames[i].nals) << i;
    }
  }

  std::string dir, elementary;
  Clip source;
};

TEST_F(DvrSimFileClip, ElementaryStreamStartsAtItsFirstKeyFrameAndEveryKeyFrameGetsItsParameterSets) {
  std::string error;
  // The fps asserted below equals the 25 passed here, not the rate the clip was encoded with.
  auto clip = readFileClip(elementary, 25, &error);
  ASSERT_TRUE(clip) << error;
  EXPECT_EQ(clip->width, 352);
  EXPECT_EQ(clip->height, 240);
  EXPECT_EQ(clip->fps, 25);
  expectSameFrames(*clip);
}

TEST_F(DvrSimFileClip, ContainerFileGivesTheSameFrames) {
  if (!fs::exists("/usr/bin/ffmpeg")) GTEST_SKIP() << "Debian's ffmpeg is not installed";
  const std::string mp4 = dir + "/camera.mp4";
  // The stream is copied into MP4 without re-encoding, so the container reader must yield
  // byte-identical NAL units.
  const std::string cmd = "/usr/bin/ffmpeg -v error -y -f h264 -i " + elementary + " -c copy " + mp4;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string error;
  auto clip = readFileClip(mp4, 30, &error);
  ASSERT_TRUE(clip) << error;
  expectSameFrames(*clip);
}

TEST_F(DvrSimFileClip, FilesThatCannotBeStreamedAreRefused) {
  const std::string text = dir + "/notes.txt";
  std::ofstream(text) << "not a video\n";
  const std::string noKey = dir + "/no-key.h264";
  {
    std::ofstream out(noKey, std::ios::binary);
    for (int i = 1; i < 30; ++i) appendAnnexB(out, source.frames[static_cast<std::size_t>(i)]);
  }
  // Three refusals: a missing file, text that is not H.264, and a stream of frames 1 to 29 that
  // holds no key frame.
  for (const std::string& path : {dir + "/missing.h264", text, noKey}) {
    std::string error;
    EXPECT_FALSE(readFileClip(path, 30, &error)) << path;
    // rfind with position 0 only tests for a prefix: the message must begin with the path and ":
    // ".
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
  }
  // The shared cache gives nullptr, not a clip, for a file that cannot be read.
  EXPECT_EQ(FileClips::shared().get(dir + "/missing.h264", 30), nullptr);
}

TEST(DvrSimStreamFileOption, ChannelOrEveryChannel) {
  struct Row {
    const char* text;
    int channel;
    const char* path;
  } rows[] = {
      {"clip.h264", -1, "clip.h264"},
      {"3=clip.h264", 2, "clip.h264"},
      {"16=/tmp/a=b.mp4", 15, "/tmp/a=b.mp4"},
      {"dir/x=1.h264", -1, "dir/x=1.h264"},
  };
  // A leading number is a 1-based channel stored 0-based (3 gives 2, 16 gives 15). Only the first
  // '=' splits, so the path may hold '='. A prefix that is not a number ("dir/x") leaves the whole
  // text as the path, with channel -1 for every channel.
  for (const Row& r : rows) {
    std::string error;
    auto f = parseStreamFile(r.text, &error);
    ASSERT_TRUE(f) << r.text << ": " << error;
    EXPECT_EQ(f->channel, r.channel) << r.text;
    EXPECT_EQ(f->path, r.path) << r.text;
  }
  // 0 and 17 fall outside channels 1 to 16, "3=" has no path, and "" has nothing.
  for (const char* bad : {"0=clip.h264", "17=clip.h264", "3=", ""}) {
    std::string error;
    EXPECT_FALSE(parseStreamFile(bad, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }

  // The option appears both as a separate argument and in the '=' form.
  const char* argv[] = {"vyx-dvrsim", "--stream-file", "all.h264", "--stream-file=2=two.h264"};
  ParsedCommandLine parsed = parseCommandLine(4, argv);
  ASSERT_TRUE(parsed.error.empty()) << parsed.error;
  // Index 1 is the 0-based form of the "2=" given on the command line.
  ASSERT_NE(streamFileFor(parsed.options, 1), nullptr);
  EXPECT_EQ(*streamFileFor(parsed.options, 1), "two.h264") << "a channel's own file wins";
  EXPECT_EQ(*streamFileFor(parsed.options, 0), "all.h264");
  EXPECT_EQ(streamFileFor(DvrSimOptions{}, 0), nullptr) << "the test pattern by default";
}

// The channel given a file streams the file's access units, looped, with the
// RTP of the test pattern; the others keep the pattern.
TEST_F(DvrSimFileClip, ChannelStreamsTheFileLooped) {
  DvrSimOptions options = test::fastOptions();
  options.maxChannel = 2;
  // The stream file goes to channel index 1, the one c1 handshakes on below.
  options.streamFiles = {{1, elementary}};
  DvrSim sim(options);
  const int port = sim.start();
  ASSERT_GT(port, 0) << sim.error();
  test::RawClient c0(port), c1(port);
  const test::Handshake h0 = test::handshake(c0, port, 0, "", false);
  // c1 joins with the session c0 got on channel 0.
  test::handshake(c1, port, 1, h0.session, true);
  // Five frames past the clip's length, so the check covers the loop back to frame 0.
  const std::size_t frames = source.frames.size() + 5;
  c1.waitFrames(0, 1u << 20, std::chrono::milliseconds(3000));  // about 90 frames at 30 fps
  // Rebuild the access units from single-NAL and FU-A packets.
  std::vector<std::vector<std::uint8_t>> nals, current;
  std::vector<std::uint8_t> fu;
  std::vector<ClipFrame> got;
  for (const auto& f : c1.frames) {
    // Interleaved channel 0 carries RTP. A payload shorter than 14 bytes (a 12-byte header plus
    // two) cannot hold an FU-A header.
    if (f.channel != 0 || f.payload.size() < 14) continue;
    const std::uint8_t* p = f.payload.data() + 12;
    const std::size_t n = f.payload.size() - 12;
    const bool marker = (f.payload[1] & 0x80) != 0;
    // FU-A: the start bit (0x80) rebuilds the NAL header from the indicator's top three bits and
    // the FU header's type. The end bit (0x40) completes the NAL unit.
    if ((p[0] & 0x1f) == 28) {
      if (p[1] & 0x80) fu.assign(1, static_cast<std::uint8_t>((p[0] & 0xe0) | (p[1] & 0x1f)));
      fu.insert(fu.end(), p + 2, p + n);
      if (p[1] & 0x40) current.push_back(fu);
    } else {
      current.emplace_back(p, p + n);
    }
    // The RTP marker bit closes an access unit. The key flag stays false because only nals are
    // compared.
    if (marker) {
      got.push_back({false, current});
      current.clear();
    }
  }
  ASSERT_GE(got.size(), frames);
  for (std::size_t i = 0; i < frames; ++i)
    EXPECT_EQ(got[i].nals, source.frames[i % source.frames.size()].nals) << "frame " << i;
  sim.stop();
}

}  // namespace
}  // namespace vyx::dvrsim
