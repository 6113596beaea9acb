// Catching up when the machine cannot decode a channel in time: what a frame
// is (key, reference) from its unit headers, the stream buffer's jump to its
// newest key frame, and the decode step fed a 30 fps camera-like stream by a
// decoder slowed on purpose (each decode costs 50 ms of a test clock, 1.5
// times what the stream allows). Without catching up the pictures grow ever
// older; with it the channel keeps showing recent pictures, and a channel
// behind the others' share of pictures may stay late longer than one ahead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "media/channel_shares.h"
#include "media/decode_step.h"
#include "media/frame_kind.h"
#include "media/rgb_converter.h"
#include "media/stream_buffer.h"
#include "test_encoder.h"

namespace vyx {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes units(std::initializer_list<Bytes> nals) {
  Bytes out;
  for (const Bytes& n : nals) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), n.begin(), n.end());
  }
  return out;
}

const Bytes kSps = {0x67, 0x42, 0x00, 0x1E};
const Bytes kPps = {0x68, 0xCE, 0x38, 0x80};
const Bytes kSei = {0x06, 0x05, 0x01, 0x80};
const Bytes kAud = {0x09, 0xF0};
const Bytes kIdr = {0x65, 0x88, 0x84, 0x00};
const Bytes kP = {0x41, 0x9A, 0x02, 0x00};         // nal_ref_idc 2
const Bytes kPNonRef = {0x01, 0x9A, 0x02, 0x00};   // nal_ref_idc 0
const Bytes kISlice = {0x61, 0x88, 0x80, 0x00};    // type 1, an I slice after an SPS

TEST(MediaFrameKind, KeyAndReferenceFromTheHeadersBeforeTheFirstSlice) {
  struct Case {
    const char* name;
    Bytes frame;
    bool key, reference;
  };
  const Bytes threeByteStart = {0, 0, 1, 0x65, 0x88};
  const std::vector<Case> cases = {
      {"SPS, PPS, IDR", units({kSps, kPps, kIdr}), true, true},
      {"IDR alone", units({kIdr}), true, true},
      {"AUD in front of SPS, PPS, IDR", units({kAud, kSps, kPps, kIdr}), true, true},
      {"SPS in front of a non-IDR I slice", units({kSei, kSps, kPps, kISlice}), true, true},
      {"SEI in front of a P slice is no key frame", units({kSei, kP}), false, true},
      {"P slice", units({kP}), false, true},
      {"P slice nobody refers to", units({kPNonRef}), false, false},
      {"an SPS after the first slice does not count", units({kP, kSps}), false, true},
      {"three-byte start code", threeByteStart, true, true},
      {"parameter sets without a slice", units({kSps, kPps}), true, true},
      {"start code only", Bytes{0, 0, 0, 1}, false, true},
      {"empty", Bytes{}, false, true},
      {"no start code", Bytes{0x65, 0x88, 0x84}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FrameKind k = frameKind(ByteView(c.frame.data(), c.frame.size()));
    EXPECT_EQ(k.key, c.key);
    EXPECT_EQ(k.reference, c.reference);
  }
}

class MediaStreamBufferJump : public ::testing::Test {
 protected:
  // Stores a frame stamped with received_us = `tag`.
  void store(const Bytes& frame, std::int64_t tag) {
    _STREAM_MGR d;
    d.length = static_cast<std::int32_t>(frame.size());
    FrameTimes t;
    t.received_us = tag;
    buf.setVideoData(d, frame.data(), t);
  }
  // received_us of the next frame read; -1 when none.
  std::int64_t readTag() {
    _STREAM_MGR d;
    FrameTimes t;
    if (buf.getVideoData(d, dest.data(), dest.size(), &t) < 0) return -1;
    return t.received_us;
  }
  StreamBuffer buf;
  Bytes dest = Bytes(4096);
};

TEST_F(MediaStreamBufferJump, DropsEverythingInFrontOfTheNewestKeyFrame) {
  const Bytes key = units({kSps, kPps, kIdr}), p = units({kP});
  store(key, 1);
  ASSERT_EQ(readTag(), 1);  // the reader has its first key frame
  EXPECT_EQ(buf.dropToNewestKeyFrame(), 0u) << "nothing stored";
  store(p, 2);
  store(key, 3);
  store(p, 4);
  store(key, 5);
  store(p, 6);
  EXPECT_EQ(buf.dropToNewestKeyFrame(), 3u);
  EXPECT_EQ(buf.framesStored(), 2u);
  EXPECT_EQ(readTag(), 5) << "the newest key frame, with its own stamps";
  EXPECT_EQ(readTag(), 6);
  EXPECT_EQ(readTag(), -1);

  // The oldest frame is the newest key frame, or no key frame is stored:
  // nothing to drop.
  store(key, 7);
  store(p, 8);
  EXPECT_EQ(buf.dropToNewestKeyFrame(), 0u);
  EXPECT_EQ(readTag(), 7);
  EXPECT_EQ(buf.dropToNewestKeyFrame(), 0u);
  EXPECT_EQ(readTag(), 8);
}

// A 30 fps stream with a key frame every 30 frames (one second, as cameras
// send it), 352x240 grey pictures, made once for every case.
constexpr int kFps = 30;
constexpr std::int64_t kFrameUs = 1000000 / kFps;
constexpr int kSeconds = 6;

const std::vector<Bytes>& cameraStream() {
  static const std::vector<Bytes> frames = [] {
    std::vector<Bytes> f;
    test::TestEncoder enc(352, 240, kFps);
    for (int i = 0; i < kFps * kSeconds && enc.ok(); ++i)
      f.push_back(enc.encode(static_cast<std::uint8_t>(60 + i % 100), 128, 128));
    return f;
  }();
  return frames;
}

// What a run of the decode step showed: per converted picture, the test
// clock at its conversion and its frame's receipt.
struct Shown {
  std::int64_t at, received;
};

// Feeds the stream in real (test clock) time to a decode step whose every
// decode costs `decodeUs`: frames are stored as they arrive, the step runs
// whenever it has something to do, and an idle step waits for the next frame.
// The step first runs at `startUs` (a thread slow to start).
std::vector<Shown> runSlowDecoder(const CatchUp& policy, std::int64_t decodeUs, ChannelStats& stats,
                                  std::int64_t startUs = 0, ChannelShares* shares = nullptr) {
  const std::vector<Bytes>& frames = cameraStream();
  StreamBuffer stream;
  stream.attachStats(&stats);
  OutputPicture out;
  std::int64_t now = startUs;
  DecodeStep::Options options;
  options.catchUp = policy;
  options.shares = shares;
  options.nowMicros = [&] { return now; };
  options.beforeDecode = [&] { now += decodeUs; };  // the slow decoder
  DecodeStep step(0, stream, out, stats, [] { return 1; }, options);
  EXPECT_TRUE(step.open());
  RgbConverter converter;
  std::vector<std::uint8_t> input(kMaxFrameSize + H264Decoder::kInputPadding);
  std::vector<Shown> shown;
  std::size_t next = 0;  // the next frame to arrive
  while (next < frames.size() || stream.framesStored() > 0) {
    for (; next < frames.size() && static_cast<std::int64_t>(next) * kFrameUs <= now; ++next) {
      _STREAM_MGR d;
      d.length = static_cast<std::int32_t>(frames[next].size());
      FrameTimes t;
      t.received_us = static_cast<std::int64_t>(next) * kFrameUs + 1;  // 0 would mean "no stamp"
      stream.setVideoData(d, frames[next].data(), t);
    }
    switch (step.run({input.data(), kMaxFrameSize}, converter, std::chrono::milliseconds(0), nullptr)) {
      case DecodeStep::Result::NoFrame:
        if (next < frames.size()) now = static_cast<std::int64_t>(next) * kFrameUs;
        break;
      case DecodeStep::Result::Converted:
        out.read([&](const std::uint8_t*, int, int, int, std::uint64_t, const FrameTimes& t) {
          shown.push_back({now, t.received_us});
        });
        break;
      default:
        break;
    }
  }
  return shown;
}

// The largest latency (conversion - receipt) of the pictures converted in
// the test clock's second `s`, and how many there were.
std::pair<std::int64_t, int> secondOf(const std::vector<Shown>& shown, int s) {
  std::int64_t worst = 0;
  int n = 0;
  for (const Shown& p : shown) {
    if (p.at < s * 1000000LL || p.at >= (s + 1) * 1000000LL) continue;
    worst = std::max(worst, p.at - p.received);
    ++n;
  }
  return {worst, n};
}

TEST(MediaDecodeStepCatchUp, ASlowDecoderKeepsShowingRecentPictures) {
  ASSERT_EQ(cameraStream().size(), static_cast<std::size_t>(kFps * kSeconds)) << "libx264 not available";
  constexpr std::int64_t kDecodeUs = 50000;  // 20 pictures/s for a 30 fps stream
  // The session's shares: another channel (1) that showed far more pictures
  // than this one (0), or far fewer.
  ChannelShares othersAhead;
  ChannelShares othersBehind;
  for (int i = 0; i < 1000000; ++i) othersAhead.countShown(1);
  othersBehind.countShown(1);
  struct Case {
    const char* name;
    CatchUp policy;
    ChannelShares* shares;
    std::int64_t lastSecondWorstMs;  // bound on the last second's oldest picture; 0: must exceed 1 s
    int lastSecondAtLeast;           // pictures converted in the last second
  };
  // Bounds: the lag a policy allows, plus one frame interval for the wait
  // between a frame's arrival and the end of the decode under way.
  const std::vector<Case> cases = {
      // The fault: frames are taken oldest first and the picture falls ever
      // further behind the scene (by a third of a second every second).
      {"off", CatchUp::off(), nullptr, 0, 15},
      // Jumping to each new key frame bounds the lag by what one group of
      // pictures adds (1 s x (1 - 20/30)); every decoded picture is shown.
      {"key", CatchUp::keyOnly(), nullptr, 400, 15},
      // Dropping the rest of a group once a frame is late (100 ms) bounds it
      // by that limit; alone on the machine the channel then idles until its
      // next key frame (in a full window the others get that time).
      {"gop", CatchUp::gop(), nullptr, 200, 4},
      // The default: the same, and a channel behind the others' share may be
      // late up to 250 ms before it drops, so it shows more.
      {"default, alone", CatchUp{}, nullptr, 200, 4},
      {"default, ahead of the others", CatchUp{}, &othersBehind, 200, 4},
      {"default, behind the others", CatchUp{}, &othersAhead, 300, 7},
      // Late frames decoded cheaper and not converted while newer ones wait,
      // the rest of the group dropped at 250 ms.
      {"fast", CatchUp::fast(), nullptr, 300, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChannelStats stats;
    const std::vector<Shown> shown = runSlowDecoder(c.policy, kDecodeUs, stats, 0, c.shares);
    const auto [worst, count] = secondOf(shown, kSeconds - 1);
    EXPECT_GE(count, c.lastSecondAtLeast);
    if (c.lastSecondWorstMs == 0) {
      EXPECT_GT(worst, 1000000) << "without catching up the lag keeps growing";
      EXPECT_EQ(stats.late_drops.load(), 0u);
      continue;
    }
    EXPECT_LE(worst, c.lastSecondWorstMs * 1000);
    // It does not grow: the last second is no worse than the second one.
    EXPECT_LE(worst, std::max<std::int64_t>(secondOf(shown, 1).first, c.lastSecondWorstMs * 1000));
    EXPECT_GT(stats.late_drops.load(), 0u);
    // Whatever is left out, the channel ends on the stream's last pictures.
    ASSERT_FALSE(shown.empty());
    EXPECT_GE(shown.back().received, (kFps * kSeconds - kFps) * kFrameUs);
  }
}

// A decoder that keeps up loses nothing, whatever the policy: catching up
// only starts when a frame is late.
TEST(MediaDecodeStepCatchUp, ADecoderThatKeepsUpShowsEveryFrame) {
  ASSERT_EQ(cameraStream().size(), static_cast<std::size_t>(kFps * kSeconds)) << "libx264 not available";
  ChannelStats stats;
  const std::vector<Shown> shown = runSlowDecoder(CatchUp::fast(), 20000, stats);
  EXPECT_EQ(shown.size(), cameraStream().size());
  EXPECT_EQ(stats.late_drops.load(), 0u);
  EXPECT_EQ(stats.late_not_shown.load(), 0u);
}

// A step that starts 1.5 s after its stream (a slow start, a playback Go on
// a busy machine) shows the first frame it was given, not the newest key
// frame: catching up begins after the first picture.
TEST(MediaDecodeStepCatchUp, TheFirstPictureIsTheFirstFrameHoweverLateTheStart) {
  ASSERT_EQ(cameraStream().size(), static_cast<std::size_t>(kFps * kSeconds)) << "libx264 not available";
  ChannelStats stats;
  const std::vector<Shown> shown = runSlowDecoder(CatchUp{}, 20000, stats, 1500000);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front().received, 1) << "frame 0";
  EXPECT_GT(stats.late_drops.load() + stats.late_not_shown.load(), 0u) << "then it catches up";
}

TEST(MediaChannelShares, AChannelIsBehindWhenItShowedLessThanTheMean) {
  struct Case {
    const char* name;
    std::vector<int> shown;  // pictures shown per channel 0..
    int channel;
    bool behind;
  };
  const std::vector<Case> cases = {
      {"nothing shown yet", {0, 0}, 0, false},
      {"the only channel", {5}, 0, false},
      {"fewer than the others", {2, 10, 10}, 0, true},
      {"more than the others", {20, 10, 10}, 0, false},
      {"equal shares", {10, 10, 10}, 1, false},
      {"none while the others show", {0, 10}, 0, true},
      {"a channel out of range", {10}, 16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChannelShares shares;
    for (std::size_t ch = 0; ch < c.shown.size(); ++ch)
      for (int i = 0; i < c.shown[ch]; ++i) shares.countShown(static_cast<int>(ch));
    EXPECT_EQ(shares.behind(c.channel), c.behind);
  }
}

}  // namespace
}  // namespace vyx
