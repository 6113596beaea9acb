// Render step and render thread: the "CH-n" label stamped on the converted
// 32-bit picture (colour, size rule, position), change-only redraws, label
// changes on a copy, the picture pool, and the thread's visits, wake-ups and
// logo on leaving.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fake_views.h"
#include "log_capture.h"
#include "media/picture_renderer.h"
#include "media/render_thread.h"
#include "media/rgb_converter.h"
#include "wait_until.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace vyx {
namespace {

using namespace std::chrono_literals;

// Puts a solid RGB picture into a channel's output picture, as a decoder does
// (B, G, R, 0xff bytes). False when no buffer was free.
bool convertSolid(OutputPicture& out, int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                  std::int64_t receivedUs = 0) {
  // Only the receipt stamp is set, so a test can check that it travels unchanged into the picture
  // handed to the view.
  FrameTimes t;
  t.received_us = receivedUs;
  // The callback fills every row up to the given stride with the same B, G, R, 0xFF bytes;
  // returning true reports the conversion as done.
  const bool done = out.convertInto(w, h, t, [&](std::uint8_t* bits, int stride) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        std::uint8_t* p = bits + y * stride + x * 4;
        p[0] = b;
        p[1] = g;
        p[2] = r;
        p[3] = 0xFF;
      }
    return true;
  });
  // The size and a nonzero last frame time are set whatever convertInto returned;
  // NothingDrawnWithoutAPicture shows that a zero size keeps the renderer from drawing.
  out.setCurSize(w, h);
  out.setLastFrameTime(1);
  return done;
}

struct Box {
  // The mins start high and the maxes at -1, so the first matching pixel sets all four; a count of
  // 0 means no ink was found and the bounds are meaningless.
  int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1, count = 0;
};
enum class Ink { Yellow, White };
// Bounding box of the pixels of one label colour (B, G, R, A bytes).
Box inkBox(const Picture& p, Ink ink) {
  Box b;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const std::uint8_t* px = p.bits + y * p.stride + x * 4;
      // A label pixel needs R and G above 200; yellow then needs B at most 80 and white needs B of
      // 200 or more, so a pixel with B between 81 and 199 counts for neither, and a dark
      // background never counts.
      const bool bright = px[2] > 200 && px[1] > 200;
      if (!bright || (ink == Ink::Yellow ? px[0] > 80 : px[0] < 200)) continue;
      b.minX = std::min(b.minX, x);
      b.maxX = std::max(b.maxX, x);
      b.minY = std::min(b.minY, y);
      b.maxY = std::max(b.maxY, y);
      ++b.count;
    }
  return b;
}

class MediaRender : public ::testing::Test {
 protected:
  // The renderer is handed the members declared above it, which are built first; declaring it
  // earlier would pass it unbuilt objects.
  MediaRender() : renderer(pictures, views, stats) {}
  test::FakeViewPort views;
  MediaStats stats;
  OutputPictures pictures;
  PictureRenderer renderer;
};

TEST(MediaLabel, SizeRule) {
  // The rows follow 14 times the picture width over the pane width, truncated, never below 14:
  // 1000 over 480 is 2.083, times 14 is 29.17, kept as 29; a pane width of 1 would give 26880, cut
  // to 1080, the picture's height in that row.
  struct Row {
    int w, h;
    double frameWidth;
    int size;
  } rows[] = {
      {1920, 1080, 480, 56},                                                // ratio 4
      {352, 240, 480, 14},                                                  // ratio below 1
      {480, 270, 480, 14},                                                  // ratio 1
      {1000, 600, 480, 29},                                                 // 14 x 2.083 truncated
      {704, 480, 352, 28},                                                  // ratio 2
      {1920, 1080, 0, 14},                                                  // a pane with no width
      {1920, 1080, -5, 14},  {1920, 1080, NAN, 14}, {1920, 1080, 1, 1080},  // never larger than the picture
  };
  for (const Row& r : rows)
    EXPECT_EQ(LabelPainter::labelSize(r.w, r.h, r.frameWidth), r.size)
        << r.w << "x" << r.h << " in " << r.frameWidth;
}

TEST_F(MediaRender, LabelsTopLeftInTheChannelsColourAndSize) {
  ASSERT_TRUE(renderer.labelFontLoaded()) << kLabelFontPath;
  struct Row {
    const char* name;
    int ch, w, h;
    double frameWidth;
    bool selected;
    int size;
  } rows[] = {
      {"1920x1080 in a 480-wide pane, selected", 2, 1920, 1080, 480, true, 56},
      {"1920x1080 in a 480-wide pane", 2, 1920, 1080, 480, false, 56},
      {"352x240 in a 480-wide pane, selected", 0, 352, 240, 480, true, 14},
      {"352x240 in a 480-wide pane", 0, 352, 240, 480, false, 14},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // When the row is not selected another channel is, so this one must be drawn in white rather
    // than yellow.
    views.selected = r.selected ? r.ch : r.ch + 1;
    views.view(r.ch).setFrameWidth(r.frameWidth);
    // A dark blue picture (B 128) is never bright enough to count as ink, so inkBox sees only the
    // label; 777 checks the receipt stamp is carried through.
    convertSolid(pictures[r.ch], r.w, r.h, 0, 0, 128, 777);
    // The fixture's views persist across rows and two rows share a channel, so the count is taken
    // relative to the one before.
    const int before = views.view(r.ch).images();
    renderer.render(r.ch);
    ASSERT_EQ(views.view(r.ch).images(), before + 1);
    PictureRef pic = views.view(r.ch).last();
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->width, r.w);
    EXPECT_EQ(pic->height, r.h);
    // A stride of exactly four bytes per pixel means no row padding in the handed-out picture.
    EXPECT_EQ(pic->stride, r.w * 4);
    EXPECT_EQ(pic->times.received_us, 777);
    EXPECT_GT(pic->times.labelled_us, 0);
    // Away from the label: the picture itself, as 0xffRRGGBB words.
    const std::uint8_t* corner = pic->bits + (r.h - 1) * pic->stride + (r.w - 1) * 4;
    EXPECT_EQ(corner[0], 128);
    EXPECT_EQ(corner[1], 0);
    EXPECT_EQ(corner[2], 0);
    EXPECT_EQ(corner[3], 0xFF);

    const Box ink = inkBox(*pic, r.selected ? Ink::Yellow : Ink::White);
    const Box other = inkBox(*pic, r.selected ? Ink::White : Ink::Yellow);
    // Exactly one colour may appear: the selected channel gets yellow and every other one white.
    EXPECT_EQ(other.count, 0);
    ASSERT_GT(ink.count, 0);
    // Capitals of an em of `size` pixels whose top is 4 pixels down.
    EXPECT_GE(ink.minX, 4);
    EXPECT_LE(ink.minX, 4 + r.size / 4);
    EXPECT_GE(ink.minY, 4);
    EXPECT_LE(ink.maxY, 4 + r.size);
    const int capHeight = ink.maxY - ink.minY + 1;
    EXPECT_GE(capHeight, r.size * 6 / 10);
    EXPECT_LE(capHeight, r.size * 8 / 10);
    EXPECT_LT(ink.maxX, 4 + 3 * r.size) << "four characters";
  }
}

TEST_F(MediaRender, LabelCarriesTheChannelNumberPlusOne) {
  ASSERT_TRUE(renderer.labelFontLoaded());
  // Black pictures, so only the label is bright; channel 0 is labelled CH-1 and channel 15 CH-16.
  convertSolid(pictures[0], 352, 240, 0, 0, 0);
  convertSolid(pictures[15], 352, 240, 0, 0, 0);
  renderer.render(0);
  renderer.render(15);
  const Box one = inkBox(*views.view(0).last(), Ink::White);
  const Box sixteen = inkBox(*views.view(15).last(), Ink::White);
  EXPECT_GT(sixteen.maxX - one.maxX, 5) << "\"CH-16\" is one digit wider than \"CH-1\"";
}

TEST_F(MediaRender, RedrawsOnlyWhenThePictureOrTheLabelChanged) {
  test::FakeView& v = views.view(1);
  convertSolid(pictures[1], 1920, 1080, 10, 20, 30);
  renderer.render(1);
  ASSERT_EQ(v.images(), 1);
  // Each picture handed to the view takes the next sequence number; five images later it is
  // firstSeq plus 4.
  const std::uint64_t firstSeq = v.last()->sequence;
  renderer.render(1);
  renderer.render(1);
  EXPECT_EQ(v.images(), 1) << "nothing changed";
  // Selecting the channel changes the label colour only, yet that alone must cause a redraw, and
  // only once.
  views.selected = 1;
  renderer.render(1);
  EXPECT_EQ(v.images(), 2) << "label colour";
  renderer.render(1);
  EXPECT_EQ(v.images(), 2);
  // 1920 over 240 is 8, so the label size becomes 14 times 8, 112.
  v.setFrameWidth(240);
  renderer.render(1);
  EXPECT_EQ(v.images(), 3) << "label size";
  // 1920 over 241 is 7.966, times 14 is 111.5, truncated to 111: one pixel of size is enough to
  // redraw.
  v.setFrameWidth(241);  // size 111 instead of 112
  renderer.render(1);
  EXPECT_EQ(v.images(), 4);
  convertSolid(pictures[1], 1920, 1080, 10, 20, 31);
  renderer.render(1);
  EXPECT_EQ(v.images(), 5) << "new conversion";
  EXPECT_EQ(v.last()->sequence, firstSeq + 4);
  // invalidate forces the next render to draw even though nothing changed.
  renderer.invalidate();
  renderer.render(1);
  EXPECT_EQ(v.images(), 6) << "after invalidate()";
}

TEST_F(MediaRender, NothingDrawnWithoutAPicture) {
  renderer.render(3);  // never converted
  // Setting a zero size on a never-converted channel must still draw nothing.
  pictures[3].setCurSize(0, 0);
  convertSolid(pictures[4], 352, 240, 1, 2, 3);
  pictures[4].setCurSize(0, 0);  // silenced
  renderer.render(4);
  // Channels below 0 or above 15 are ignored without touching any view.
  renderer.render(-1);
  renderer.render(16);
  EXPECT_EQ(views.view(3).images(), 0);
  EXPECT_EQ(views.view(4).images(), 0);
}

TEST_F(MediaRender, PoolReusesBuffersTheViewLetGoOf) {
  test::FakeView& v = views.view(0);
  std::set<const std::uint8_t*> buffers;
  for (int i = 0; i < 20; ++i) {
    convertSolid(pictures[0], 704, 480, static_cast<std::uint8_t>(i), 0, 0);
    renderer.render(0);
    buffers.insert(v.last()->bits);
  }
  EXPECT_EQ(v.images(), 20);
  // Twenty pictures rotate through the pool, so never more distinct buffers than it has slots.
  EXPECT_LE(buffers.size(), static_cast<std::size_t>(PicturePool::kSlots));
  EXPECT_EQ(renderer.poolBuffersMade(0), 2) << "the view holds one, the pool fills the other";
  // The picture the view holds is never written again.
  PictureRef held = v.last();
  // The red byte of the bottom-right pixel of the 704x480 picture the view still holds.
  const std::uint8_t red = held->bits[(479 * held->stride) + 703 * 4 + 2];
  for (int i = 0; i < 5; ++i) {
    convertSolid(pictures[0], 704, 480, 200, 0, 0);
    renderer.render(0);
  }
  // Five more red conversions went elsewhere, so the held buffer's byte is unchanged.
  EXPECT_EQ(held->bits[(479 * held->stride) + 703 * 4 + 2], red);
}

// A pane that keeps nothing (the probe's) lets the decoder write over the
// newest picture in place: one buffer per channel, and every picture drawn.
TEST_F(MediaRender, AChannelWhoseViewKeepsNothingNeedsOneBuffer) {
  test::FakeView& v = views.view(0);
  for (int i = 1; i <= 6; ++i) {
    ASSERT_TRUE(convertSolid(pictures[0], 704, 480, static_cast<std::uint8_t>(i), 0, 0));
    renderer.render(0);
    ASSERT_EQ(v.images(), i);
    // The stride is taken as 704 times 4 here; the red byte of the last pixel carries the frame's
    // index.
    EXPECT_EQ(v.last()->bits[479 * 704 * 4 + 703 * 4 + 2], i);
    // Dropping the view's picture frees its buffer, so the next conversion writes into the same
    // one.
    v.drop();
  }
  EXPECT_EQ(renderer.poolBuffersMade(0), 1);
  // One 32-bit picture of 704 by 480 is 1,351,680 bytes, all the channel holds.
  EXPECT_EQ(pictures[0].bytesHeld(), 704u * 480 * 4);
}

TEST_F(MediaRender, AViewHoldingEveryPooledPictureHoldsUpConversionsNotItsPictures) {
  test::FakeView& v = views.view(0);
  // The view keeps every picture it is given, so each conversion needs a fresh buffer until the
  // pool runs out.
  v.keepAll(true);
  for (int i = 0; i < PicturePool::kSlots; ++i) {
    ASSERT_TRUE(convertSolid(pictures[0], 352, 240, static_cast<std::uint8_t>(i), 0, 0));
    renderer.render(0);
  }
  EXPECT_EQ(v.images(), PicturePool::kSlots);
  const std::uint8_t* heldBits = v.last()->bits;
  // Every slot is held, so convertInto reports false and the render that follows has nothing new
  // to hand out.
  EXPECT_FALSE(convertSolid(pictures[0], 352, 240, 99, 0, 0)) << "no buffer nobody holds";
  renderer.render(0);
  EXPECT_EQ(v.images(), PicturePool::kSlots);
  // The last held picture was converted with red kSlots - 1 and must still carry it.
  EXPECT_EQ(heldBits[2], PicturePool::kSlots - 1) << "held pictures are never written";
  v.keepAll(false);
  // Releasing the pictures frees buffers, so the next conversion succeeds and is drawn.
  v.drop();
  ASSERT_TRUE(convertSolid(pictures[0], 352, 240, 100, 0, 0));
  renderer.render(0);
  EXPECT_EQ(v.images(), PicturePool::kSlots + 1) << "drawn once a buffer is free again";
  EXPECT_EQ(v.last()->bits[2], 100);
  EXPECT_EQ(renderer.poolBuffersMade(0), PicturePool::kSlots);
}

// A picture with detail in the label's corner, so a label taken off badly shows.
bool convertGradient(OutputPicture& out, int w, int h, int seed) {
  // Blue and red vary with x and the seed, green with y, each wrapping modulo 256, so any pixel a
  // badly removed label left behind would differ from the fresh conversion.
  const bool done = out.convertInto(w, h, {}, [&](std::uint8_t* bits, int stride) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        std::uint8_t* p = bits + y * stride + x * 4;
        p[0] = static_cast<std::uint8_t>(x * 7 + seed);
        p[1] = static_cast<std::uint8_t>(y * 5);
        p[2] = static_cast<std::uint8_t>((x ^ y) + seed);
        p[3] = 0xFF;
      }
    return true;
  });
  out.setCurSize(w, h);
  out.setLastFrameTime(1);
  return done;
}

bool samePixels(const Picture& a, const Picture& b) {
  // Rows are compared over width times 4 bytes only, so pictures with different strides can still
  // match.
  if (a.width != b.width || a.height != b.height) return false;
  for (int y = 0; y < a.height; ++y)
    if (std::memcmp(a.bits + y * a.stride, b.bits + y * b.stride, static_cast<std::size_t>(a.width) * 4) != 0)
      return false;
  return true;
}

// A label change without a new picture is drawn on a copy with the old label
// taken off: pixel for pixel what a new conversion of the same picture with
// the new label shows, and the picture the view had stays as it was.
TEST_F(MediaRender, LabelChangeDrawsOnACopyWithTheOldLabelTakenOff) {
  ASSERT_TRUE(renderer.labelFontLoaded());
  struct Row {
    const char* name;
    double widthBefore, widthAfter;
    bool selectAfter;
  } rows[] = {
      {"selected", 480, 480, true},
      {"larger label", 480, 240, false},
      {"smaller label", 240, 480, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    test::FakeView& v = views.view(2);
    // No channel is selected, so the first label is white.
    views.selected = -1;
    v.setFrameWidth(r.widthBefore);
    ASSERT_TRUE(convertGradient(pictures[2], 1920, 1080, 3));
    renderer.render(2);
    const PictureRef before = v.last();
    ASSERT_TRUE(before);
    std::vector<std::uint8_t> beforeCopy(before->bits, before->bits + before->stride * before->height);

    views.selected = r.selectAfter ? 2 : -1;
    v.setFrameWidth(r.widthAfter);
    renderer.render(2);
    const PictureRef relabelled = v.last();
    // The relabelled picture must be a new object with a new buffer, and the one the view had must
    // keep its bytes.
    ASSERT_NE(relabelled, before);
    EXPECT_NE(relabelled->bits, before->bits);
    EXPECT_EQ(std::memcmp(beforeCopy.data(), before->bits, beforeCopy.size()), 0);

    // Converting the same gradient again gives the reference: the copy drawn from the old picture
    // must equal it byte for byte.
    ASSERT_TRUE(convertGradient(pictures[2], 1920, 1080, 3));
    renderer.render(2);
    const PictureRef fresh = v.last();
    ASSERT_NE(fresh, relabelled);
    EXPECT_TRUE(samePixels(*fresh, *relabelled));
    // Going from 480 to 240 doubles the label from 56 to 112 and the reverse halves it, so both
    // growing and shrinking labels are checked.
    EXPECT_FALSE(samePixels(*fresh, *before)) << "the label did change";
  }
}

TEST(MediaRenderFont, MissingFontStillHandsOutPictures) {
  test::FakeViewPort views;
  MediaStats stats;
  OutputPictures pictures;
  // A font path that does not open leaves the label undrawn but pictures are still handed to the
  // view.
  PictureRenderer renderer(pictures, views, stats, "/nonexistent/font.ttf");
  EXPECT_FALSE(renderer.labelFontLoaded());
  convertSolid(pictures[0], 352, 240, 0, 0, 0);
  renderer.render(0);
  ASSERT_EQ(views.view(0).images(), 1);
  EXPECT_EQ(inkBox(*views.view(0).last(), Ink::White).count, 0);
}

// The picture drawn now (converted once into 32 bits, labelled in place)
// equals, pixel for pixel, what the two-step path drew: a conversion to packed
// RGB24 with the same scaler settings, widened to 0xffRRGGBB words, labelled.
TEST_F(MediaRender, ConvertedOncePictureEqualsTheRgb24PathPixelForPixel) {
  ASSERT_TRUE(renderer.labelFontLoaded());
  const PictureSize sizes[] = {{176, 120}, {352, 240}, {704, 480}, {1920, 1080}};
  AVFrame* frame = av_frame_alloc();
  ASSERT_TRUE(frame);
  LabelPainter painter;
  RgbConverter converter;
  for (const PictureSize& size : sizes) {
    const int w = size.width, h = size.height;
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    // The frame is reset before each size so av_frame_get_buffer allocates planes for the new
    // width and height; 0 asks for the library's default alignment.
    av_frame_unref(frame);
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = w;
    frame->height = h;
    ASSERT_EQ(av_frame_get_buffer(frame, 0), 0);
    // Texture and colour everywhere, so rounding differences would show.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        frame->data[0][y * frame->linesize[0] + x] =
            static_cast<std::uint8_t>((x * 3 + y * 7 + (x * y) % 13) & 0xFF);
    // The two chroma planes of 4:2:0 are half as wide and half as high as the luma plane.
    for (int p = 1; p < 3; ++p)
      for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x)
          frame->data[p][y * frame->linesize[p] + x] =
              static_cast<std::uint8_t>((x * (p + 1) + y * (5 - p) * 3) & 0xFF);

    FrameTimes times;
    ASSERT_TRUE(converter.convertInto(pictures[0], *frame, times, stats.ch[0]));
    pictures[0].setCurSize(w, h);
    renderer.render(0);
    const PictureRef drawn = views.view(0).last();
    ASSERT_TRUE(drawn);
    ASSERT_EQ(drawn->width, w);

    std::vector<std::uint8_t> rgb24(static_cast<std::size_t>(w) * 3 * h + 64);
    // The reference path uses the same fast bilinear scaler, converting to packed RGB24 in one
    // plane with a stride of three bytes per pixel.
    SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_RGB24, SWS_FAST_BILINEAR,
                                     nullptr, nullptr, nullptr);
    ASSERT_TRUE(sws);
    std::uint8_t* const planes[4] = {rgb24.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {w * 3, 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, h, planes, strides);
    sws_freeContext(sws);
    std::vector<std::uint8_t> old(static_cast<std::size_t>(w) * 4 * h);
    for (std::size_t i = 0, n = static_cast<std::size_t>(w) * h; i < n; ++i) {
      // The word is copied in host byte order, so on a little-endian machine its bytes land as B,
      // G, R, 0xFF, the layout the renderer writes.
      const std::uint32_t px = 0xFF000000u | (std::uint32_t{rgb24[i * 3]} << 16) |
                               (std::uint32_t{rgb24[i * 3 + 1]} << 8) | rgb24[i * 3 + 2];
      std::memcpy(old.data() + i * 4, &px, 4);
    }
    // The same label text, size and colour channel 0 would get is painted on the reference
    // picture.
    painter.draw(old.data(), w, h, w * 4, "CH-1", LabelPainter::labelSize(w, h, views.view(0).frameWidth()),
                 PictureRenderer::kWhite);
    int differing = 0;
    for (int y = 0; y < h; ++y)
      differing +=
          std::memcmp(drawn->bits + y * drawn->stride, old.data() + static_cast<std::size_t>(y) * w * 4,
                      static_cast<std::size_t>(w) * 4) != 0;
    EXPECT_EQ(differing, 0) << "rows that differ";
  }
  av_frame_free(&frame);
}

class MediaRenderThread : public MediaRender {
 protected:
  // stop and watchdog are declared before thread and the base members are built first, so every
  // reference the thread takes is already built.
  MediaRenderThread() : thread(renderer, pictures, views, watchdog, stop) {}
  StopToken stop;
  FrozenWatchdog watchdog{stats};
  RenderThread thread;
};

TEST_F(MediaRenderThread, VisitsShownChannelsRedrawsOnNewPicturesAndLogosOnLeaving) {
  // The capture is installed before the thread starts so its first log line is caught.
  test::LogCapture logs;
  convertSolid(pictures[0], 352, 240, 1, 1, 1);
  // Channel 5 has a picture, but the thread is started for 4 channels, so it must never be drawn.
  convertSolid(pictures[5], 352, 240, 1, 1, 1);  // beyond the DVR's 4 channels
  thread.startRenderThread(4);
  EXPECT_TRUE(thread.hasRenderThread());
  ASSERT_TRUE(test::waitUntil([&] { return views.view(0).images() == 1; }));
  // The pause gives the thread time for repeated visits, which must not redraw an unchanged
  // picture.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(views.view(0).images(), 1) << "no redraw without a change";
  EXPECT_EQ(views.view(1).images(), 0) << "never converted";
  EXPECT_EQ(views.view(5).images(), 0) << "outside the channel count";

  convertSolid(pictures[1], 352, 240, 2, 2, 2);
  // notifyConverted wakes the thread so the new picture on channel 1 is drawn.
  pictures.notifyConverted();
  ASSERT_TRUE(test::waitUntil([&] { return views.view(1).images() == 1; }));
  views.selected = 0;
  ASSERT_TRUE(test::waitUntil([&] { return views.view(0).images() == 2; }))
      << "selection shows without a new picture";

  thread.stopRenderThread();
  EXPECT_FALSE(thread.hasRenderThread());
  // Leaving puts the logo on all 16 views, not only the 4 the thread visited.
  for (int ch = 0; ch < 16; ++ch) EXPECT_EQ(views.view(ch).logos(), 1) << ch;
  EXPECT_TRUE(logs.contains("begin - renderTProc()"));
  EXPECT_TRUE(logs.contains("renderThread Cancelled"));
  EXPECT_TRUE(logs.contains("end render thread !!"));

  // A new thread redraws what the views lost to the logo.
  thread.startRenderThread(4);
  // A new thread redraws the pictures the views lost to the logo, though nothing new was
  // converted.
  ASSERT_TRUE(test::waitUntil([&] { return views.view(0).images() == 3 && views.view(1).images() == 2; }));
  thread.stopRenderThread();
}

// A painting thread holds each picture while it reads it, as the pane's paint
// does; a buffer it holds must never be written under it.
TEST_F(MediaRenderThread, PicturesHeldByThePainterAreNeverRewritten) {
  constexpr int kW = 352, kH = 240;
  std::atomic<bool> done{false};
  std::atomic<int> checked{0}, torn{0};
  std::thread painter([&] {
    while (!done.load()) {
      PictureRef pic = views.view(0).last();
      // No picture yet: the painter keeps polling.
      if (!pic) continue;
      // Rows from 30 down are compared with the first pixel's blue byte; any mismatch means the
      // buffer was written while the painter held it.
      const std::uint8_t first = pic->bits[30 * pic->stride];
      for (int y = 30; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          if (pic->bits[y * pic->stride + x * 4] != first) ++torn;
      ++checked;
    }
  });
  thread.startRenderThread(1);
  // The loop ends early once a failure is recorded; each conversion gets a different blue value,
  // so overwriting a held buffer would show.
  for (int i = 0; i < 200 && !HasFailure(); ++i) {
    convertSolid(pictures[0], kW, kH, 0, 0, static_cast<std::uint8_t>(i));
    pictures.notifyConverted();
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(test::waitUntil([&] { return checked.load() > 20; }));
  thread.stopRenderThread();
  done = true;
  painter.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_GT(views.view(0).images(), 10);
  // Even with a painter holding pictures the pool never grows beyond its slots.
  EXPECT_LE(renderer.poolBuffersMade(0), PicturePool::kSlots);
}

TEST_F(MediaRenderThread, LeavesOnASessionErrorAndStopsSafelyWithNone) {
  // Stopping with no thread started must return and leave none.
  thread.stopRenderThread();
  EXPECT_FALSE(thread.hasRenderThread());
  thread.startRenderThread(16);
  // A stop request makes the thread leave on its own and put the logo up on every channel, view 15
  // among them.
  stop.requestStop();
  ASSERT_TRUE(test::waitUntil([&] { return views.view(15).logos() == 1; }));
  EXPECT_TRUE(thread.hasRenderThread()) << "cleared only by stopRenderThread";
  // The thread has left, but it is only cleared once stopRenderThread has joined it.
  thread.waitForRenderThreadToFinish();
  thread.stopRenderThread();
  EXPECT_FALSE(thread.hasRenderThread());
}

}  // namespace
}  // namespace vyx
