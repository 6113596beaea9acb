// The test pattern drawn, encoded, decoded, scaled and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "clip_encoder.h"
#include "decode_util.h"
#include "test_pattern.h"

namespace vyx::dvrsim::test {
namespace {

namespace tp = vyx::testpattern;

// A YUV 4:2:0 picture converted to RGB by the BT.601 limited-range rule.
struct YuvImage {
  int w, h;
  std::vector<std::uint8_t> y, u, v;
  YuvImage(int w_, int h_)
      : w(w_),
        h(h_),
        y(static_cast<std::size_t>(w * h)),
        u(static_cast<std::size_t>(w * h / 4)),
        v(static_cast<std::size_t>(w * h / 4)) {}
  tp::Yuv420Picture picture() { return {y.data(), w, u.data(), w / 2, v.data(), w / 2, w, h}; }
  tp::Rgb rgbAt(int x, int yy) const {
    double Y = y[static_cast<std::size_t>(yy * w + x)] - 16.0;
    double U = u[static_cast<std::size_t>((yy / 2) * (w / 2) + x / 2)] - 128.0;
    double V = v[static_cast<std::size_t>((yy / 2) * (w / 2) + x / 2)] - 128.0;
    auto c = [](double d) { return static_cast<std::uint8_t>(std::lround(std::fmin(255, std::fmax(0, d)))); };
    return {c(1.164 * Y + 1.596 * V), c(1.164 * Y - 0.392 * U - 0.813 * V), c(1.164 * Y + 2.017 * U)};
  }
  // The whole picture as RGB24 at its own size.
  std::vector<std::uint8_t> rgb() const {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w * h * 3));
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        tp::Rgb c = rgbAt(i, j);
        std::uint8_t* p = &out[static_cast<std::size_t>((j * w + i) * 3)];
        p[0] = c.r, p[1] = c.g, p[2] = c.b;
      }
    return out;
  }
};

// An RGB24 picture scaled (nearest neighbour) to outW × outH in a layout.
std::vector<std::uint8_t> scaled(const std::vector<std::uint8_t>& rgb, int w, int h, int outW, int outH,
                                 tp::PixelLayout layout) {
  int bpp = layout == tp::PixelLayout::Rgb24 ? 3 : 4;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(outW * outH * bpp));
  for (int j = 0; j < outH; ++j)
    for (int i = 0; i < outW; ++i) {
      const std::uint8_t* c = &rgb[static_cast<std::size_t>(((j * h / outH) * w + i * w / outW) * 3)];
      std::uint8_t* p = &out[static_cast<std::size_t>((j * outW + i) * bpp)];
      if (bpp == 3) {
        p[0] = c[0], p[1] = c[1], p[2] = c[2];
      } else {
        std::uint32_t word = 0xff000000u | (c[0] << 16) | (c[1] << 8) | c[2];
        std::memcpy(p, &word, 4);
      }
    }
  return out;
}

TEST(DvrSimTestPattern, EveryChannelAndFrameIndexReadsBackAtAnyScale) {
  YuvImage img(352, 240);
  const int sizes[][2] = {{352, 240}, {123, 77}, {800, 600}};
  for (int ch = 0; ch < tp::kChannelCount; ++ch) {
    for (int frame : {0, 1, 59, 1000, tp::kMaxFrameIndex}) {
      tp::drawPattern(img.picture(), ch, frame);
      const auto rgb = img.rgb();
      for (auto layout : {tp::PixelLayout::Rgb24, tp::PixelLayout::Rgb32}) {
        for (const auto& s : sizes) {
          SCOPED_TRACE(::testing::Message() << "ch " << ch << " frame " << frame << " size " << s[0] << "x"
                                            << s[1] << " layout " << static_cast<int>(layout));
          auto px = scaled(rgb, img.w, img.h, s[0], s[1], layout);
          int bpp = layout == tp::PixelLayout::Rgb24 ? 3 : 4;
          auto r = tp::readPattern(px.data(), s[0], s[1], s[0] * bpp, layout);
          ASSERT_TRUE(r.ok);
          EXPECT_EQ(r.channel, ch);
          EXPECT_EQ(r.frameIndex, frame);
          EXPECT_EQ(r.colourChannel, ch);
        }
      }
    }
  }
}

TEST(DvrSimTestPattern, DamagedOrTooSmallPicturesAreNotRead) {
  YuvImage img(352, 240);
  tp::drawPattern(img.picture(), 5, 77);
  auto px = img.rgb();
  ASSERT_TRUE(tp::readPattern(px.data(), 352, 240, 352 * 3, tp::PixelLayout::Rgb24).ok);

  // One flipped data cell fails the check sum.
  tp::Rect strip = tp::codeStrip(352, 240);
  const int cell = 10, x0 = cell * 352 / 32, x1 = (cell + 1) * 352 / 32;
  for (int y = strip.y; y < strip.y + strip.h; ++y)
    for (int x = x0; x < x1; ++x)
      for (int k = 0; k < 3; ++k) px[static_cast<std::size_t>((y * 352 + x) * 3 + k)] ^= 0xff;
  EXPECT_FALSE(tp::readPattern(px.data(), 352, 240, 352 * 3, tp::PixelLayout::Rgb24).ok);

  // A plain picture has no sync cells.
  std::vector<std::uint8_t> grey(352 * 240 * 3, 128);
  auto r = tp::readPattern(grey.data(), 352, 240, 352 * 3, tp::PixelLayout::Rgb24);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.colourChannel, 14);  // grey is a table colour

  EXPECT_FALSE(tp::readPattern(px.data(), 63, 240, 352 * 3, tp::PixelLayout::Rgb24).ok);
  EXPECT_FALSE(tp::readPattern(px.data(), 352, 240, 100, tp::PixelLayout::Rgb24).ok);
  EXPECT_FALSE(tp::readPattern(nullptr, 352, 240, 352 * 3, tp::PixelLayout::Rgb24).ok);
}

// The strip alone, stamped over a noisy camera-like picture, reads back and
// leaves the picture above it as it was.
TEST(DvrSimTestPattern, CodeStripOverNoiseReadsBackAndKeepsThePicture) {
  YuvImage img(704, 480);
  std::uint32_t seed = 12345;
  const auto noise = [&seed] { return static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24); };
  for (auto* plane : {&img.y, &img.u, &img.v})
    for (auto& b : *plane) b = noise();
  const std::vector<std::uint8_t> before = img.y;
  tp::drawCodeStrip(img.picture(), 9, 299);
  const auto px = img.rgb();
  const auto r = tp::readPattern(px.data(), 704, 480, 704 * 3, tp::PixelLayout::Rgb24);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.channel, 9);
  EXPECT_EQ(r.frameIndex, 299);
  const auto strip = tp::readCodeStrip(px.data(), 704, 480, 704 * 3, tp::PixelLayout::Rgb24);
  EXPECT_TRUE(strip.ok && strip.channel == 9 && strip.frameIndex == 299);
  const std::size_t stripStart = static_cast<std::size_t>(tp::codeStrip(704, 480).y) * 704;
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(stripStart), img.y.begin()));
  EXPECT_FALSE(std::equal(before.begin(), before.end(), img.y.begin()));
}

TEST(DvrSimTestPattern, ColourTableIsWellSeparated) {
  for (int a = 0; a < tp::kChannelCount; ++a) {
    tp::Rgb ca = tp::channelColour(a);
    for (int b = a + 1; b < tp::kChannelCount; ++b) {
      tp::Rgb cb = tp::channelColour(b);
      double d = std::hypot(std::hypot(ca.r - cb.r, ca.g - cb.g), ca.b - cb.b);
      EXPECT_GE(d, 80.0) << a << " vs " << b;
    }
    EXPECT_EQ(tp::nearestChannelColour({255, 255, 255}), -1);
    EXPECT_EQ(tp::nearestChannelColour({0, 0, 0}), -1);
  }
}

struct RoundTrip {
  int width, height, channel;
};

// Through libx264 and the H.264 decoder at each size, read at the size and
// scaled into a pane of another shape, in both pixel layouts.
TEST(DvrSimTestPattern, SurvivesEncodeDecodeAndScalingAtEachSize) {
  const RoundTrip cases[] = {{352, 240, 3}, {704, 480, 7}, {1280, 720, 12}, {1920, 1080, 15}};
  for (const auto& tc : cases) {
    SCOPED_TRACE(::testing::Message() << tc.width << "x" << tc.height);
    std::string error;
    auto clip = encodeClip(tc.channel, {tc.width, tc.height, 30, 31}, &error);
    ASSERT_TRUE(clip) << error;
    EXPECT_TRUE(clip->frames[0].key);
    EXPECT_TRUE(clip->frames[30].key);
    EXPECT_FALSE(clip->frames[1].key);
    const std::vector<View> views = {{tp::PixelLayout::Rgb24, 0, 0}, {tp::PixelLayout::Rgb32, 300, 220}};
    auto decoded = decodeClip(*clip, views);
    ASSERT_EQ(decoded.size(), views.size());
    for (std::size_t v = 0; v < views.size(); ++v) {
      const auto& pics = decoded[v];
      ASSERT_EQ(pics.size(), clip->frames.size());
      for (std::size_t i = 0; i < pics.size(); ++i) {
        auto r = tp::readPattern(pics[i].pixels.data(), pics[i].width, pics[i].height, pics[i].stride,
                                 views[v].layout);
        ASSERT_TRUE(r.ok) << "frame " << i << " view " << v;
        EXPECT_EQ(r.channel, tc.channel);
        EXPECT_EQ(r.frameIndex, static_cast<int>(i));
        EXPECT_EQ(r.colourChannel, tc.channel);
      }
    }
  }
}

// Recording pictures: the frame index of a recorded second and frame reads
// back as that time from any hint within half a minute of it.
TEST(DvrSimTestPattern, RecordedTimeReadsBackNearTheHint) {
  const std::int64_t t = 1262599217;  // 2010-01-04 10:00:17, 17 s into its minute
  struct Case {
    int fps, frame;
    std::int64_t hintOffset;  // hint - t
    bool same;                // the reading gives t back
  } cases[] = {
      {25, 0, 0, true}, {25, 24, -29, true}, {30, 7, 30, true}, {60, 59, 12, true},
      {25, 3, -31, false},  // a minute off: the reading is ok but names another minute
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.fps) + " fps, frame " + std::to_string(c.frame) + ", hint " +
                 std::to_string(c.hintOffset));
    int index = tp::recordingFrameIndex(t, c.frame, c.fps);
    EXPECT_EQ(index, 17 * c.fps + c.frame);
    tp::PatternReading r;
    r.ok = true;
    r.frameIndex = index;
    auto rt = tp::recordedTime(r, c.fps, t + c.hintOffset);
    ASSERT_TRUE(rt.ok);
    EXPECT_EQ(rt.second == t, c.same) << rt.second;
    EXPECT_EQ(rt.second % 60, t % 60);
    EXPECT_EQ(rt.frame, c.frame);
  }
  EXPECT_EQ(tp::recordingFrameIndex(t, 25, 25), -1);
  EXPECT_EQ(tp::recordingFrameIndex(t, 0, 0), -1);
  tp::PatternReading bad;
  bad.frameIndex = 5;
  EXPECT_FALSE(tp::recordedTime(bad, 25, t).ok);  // the strip did not read
  bad.ok = true;
  bad.frameIndex = 60 * 25;
  EXPECT_FALSE(tp::recordedTime(bad, 25, t).ok);  // no recording index at 25 fps
}

}  // namespace
}  // namespace vyx::dvrsim::test
