// Render step and render thread: RGB24 -> RGB32 pictures with the "CH-n"
// label (colour, size rule, position), change-only redraws, the picture pool,
// and the thread's visits, wake-ups and logo on leaving.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <set>
#include <thread>

#include "fake_views.h"
#include "log_capture.h"
#include "media/picture_renderer.h"
#include "media/render_thread.h"
#include "wait_until.h"

namespace vyx {
namespace {

using namespace std::chrono_literals;

// Puts a solid RGB picture into a channel's output picture, as a decoder does.
void convertSolid(OutputPicture& out, int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                  std::int64_t receivedUs = 0) {
  FrameTimes t;
  t.received_us = receivedUs;
  out.convertInto(w, h, t, [&](std::uint8_t* bits, int stride) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        std::uint8_t* p = bits + y * stride + x * 3;
        p[0] = r;
        p[1] = g;
        p[2] = b;
      }
    return true;
  });
  out.setCurSize(w, h);
  out.setLastFrameTime(1);
}

struct Box {
  int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1, count = 0;
};
enum class Ink { Yellow, White };
// Bounding box of the pixels of one label colour (B, G, R, A bytes).
Box inkBox(const Picture& p, Ink ink) {
  Box b;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const std::uint8_t* px = p.bits + y * p.stride + x * 4;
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
  MediaRender() : renderer(pictures, views, stats) {}
  test::FakeViewPort views;
  MediaStats stats;
  OutputPictures pictures;
  PictureRenderer renderer;
};

TEST(MediaLabel, SizeRule) {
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
    views.selected = r.selected ? r.ch : r.ch + 1;
    views.view(r.ch).setFrameWidth(r.frameWidth);
    convertSolid(pictures[r.ch], r.w, r.h, 0, 0, 128, 777);
    const int before = views.view(r.ch).images();
    renderer.render(r.ch);
    ASSERT_EQ(views.view(r.ch).images(), before + 1);
    PictureRef pic = views.view(r.ch).last();
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->width, r.w);
    EXPECT_EQ(pic->height, r.h);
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
  const std::uint64_t firstSeq = v.last()->sequence;
  renderer.render(1);
  renderer.render(1);
  EXPECT_EQ(v.images(), 1) << "nothing changed";
  views.selected = 1;
  renderer.render(1);
  EXPECT_EQ(v.images(), 2) << "label colour";
  renderer.render(1);
  EXPECT_EQ(v.images(), 2);
  v.setFrameWidth(240);
  renderer.render(1);
  EXPECT_EQ(v.images(), 3) << "label size";
  v.setFrameWidth(241);  // size 111 instead of 112
  renderer.render(1);
  EXPECT_EQ(v.images(), 4);
  convertSolid(pictures[1], 1920, 1080, 10, 20, 31);
  renderer.render(1);
  EXPECT_EQ(v.images(), 5) << "new conversion";
  EXPECT_EQ(v.last()->sequence, firstSeq + 4);
  renderer.invalidate();
  renderer.render(1);
  EXPECT_EQ(v.images(), 6) << "after invalidate()";
}

TEST_F(MediaRender, NothingDrawnWithoutAPicture) {
  renderer.render(3);  // never converted
  pictures[3].setCurSize(0, 0);
  convertSolid(pictures[4], 352, 240, 1, 2, 3);
  pictures[4].setCurSize(0, 0);  // silenced
  renderer.render(4);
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
  EXPECT_LE(buffers.size(), static_cast<std::size_t>(PicturePool::kSlots));
  EXPECT_EQ(renderer.poolBuffersMade(0), 2) << "the view holds one, the pool fills the other";
  // The picture the view holds is never written again.
  PictureRef held = v.last();
  const std::uint8_t red = held->bits[(479 * held->stride) + 703 * 4 + 2];
  for (int i = 0; i < 5; ++i) {
    convertSolid(pictures[0], 704, 480, 200, 0, 0);
    renderer.render(0);
  }
  EXPECT_EQ(held->bits[(479 * held->stride) + 703 * 4 + 2], red);
}

TEST_F(MediaRender, WaitsWhenTheViewHoldsEveryPooledPicture) {
  test::FakeView& v = views.view(0);
  v.keepAll(true);
  for (int i = 0; i < PicturePool::kSlots + 2; ++i) {
    convertSolid(pictures[0], 352, 240, static_cast<std::uint8_t>(i), 0, 0);
    renderer.render(0);
  }
  EXPECT_EQ(v.images(), PicturePool::kSlots);
  EXPECT_GE(stats.ch[0].render_pool_busy.load(), 2u);
  v.keepAll(false);
  v.drop();
  renderer.render(0);
  EXPECT_EQ(v.images(), PicturePool::kSlots + 1) << "drawn once a buffer is free again";
  EXPECT_EQ(v.last()->bits[2], PicturePool::kSlots + 1) << "the newest conversion";
}

TEST(MediaRenderFont, MissingFontStillHandsOutPictures) {
  test::FakeViewPort views;
  MediaStats stats;
  OutputPictures pictures;
  PictureRenderer renderer(pictures, views, stats, "/nonexistent/font.ttf");
  EXPECT_FALSE(renderer.labelFontLoaded());
  convertSolid(pictures[0], 352, 240, 0, 0, 0);
  renderer.render(0);
  ASSERT_EQ(views.view(0).images(), 1);
  EXPECT_EQ(inkBox(*views.view(0).last(), Ink::White).count, 0);
}

class MediaRenderThread : public MediaRender {
 protected:
  MediaRenderThread() : thread(renderer, pictures, views, lastErrno) {}
  std::atomic<int> lastErrno{0};
  RenderThread thread;
};

TEST_F(MediaRenderThread, VisitsShownChannelsRedrawsOnNewPicturesAndLogosOnLeaving) {
  test::LogCapture logs;
  convertSolid(pictures[0], 352, 240, 1, 1, 1);
  convertSolid(pictures[5], 352, 240, 1, 1, 1);  // beyond the DVR's 4 channels
  thread.startRenderThread(4);
  EXPECT_TRUE(thread.hasRenderThread());
  ASSERT_TRUE(test::waitUntil([&] { return views.view(0).images() == 1; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(views.view(0).images(), 1) << "no redraw without a change";
  EXPECT_EQ(views.view(1).images(), 0) << "never converted";
  EXPECT_EQ(views.view(5).images(), 0) << "outside the channel count";

  convertSolid(pictures[1], 352, 240, 2, 2, 2);
  pictures.notifyConverted();
  ASSERT_TRUE(test::waitUntil([&] { return views.view(1).images() == 1; }));
  views.selected = 0;
  ASSERT_TRUE(test::waitUntil([&] { return views.view(0).images() == 2; }))
      << "selection shows without a new picture";

  thread.stopRenderThread();
  EXPECT_FALSE(thread.hasRenderThread());
  for (int ch = 0; ch < 16; ++ch) EXPECT_EQ(views.view(ch).logos(), 1) << ch;
  EXPECT_TRUE(logs.contains("begin - renderTProc()"));
  EXPECT_TRUE(logs.contains("renderThread Cancelled"));
  EXPECT_TRUE(logs.contains("end render thread !!"));

  // A new thread redraws what the views lost to the logo.
  thread.startRenderThread(4);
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
      if (!pic) continue;
      const std::uint8_t first = pic->bits[30 * pic->stride];
      for (int y = 30; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          if (pic->bits[y * pic->stride + x * 4] != first) ++torn;
      ++checked;
    }
  });
  thread.startRenderThread(1);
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
  EXPECT_LE(renderer.poolBuffersMade(0), PicturePool::kSlots);
}

TEST_F(MediaRenderThread, LeavesOnASessionErrorAndStopsSafelyWithNone) {
  thread.stopRenderThread();
  EXPECT_FALSE(thread.hasRenderThread());
  thread.startRenderThread(16);
  lastErrno = -2;
  ASSERT_TRUE(test::waitUntil([&] { return views.view(15).logos() == 1; }));
  EXPECT_TRUE(thread.hasRenderThread()) << "cleared only by stopRenderThread";
  thread.waitForRenderThreadToFinish();
  thread.stopRenderThread();
  EXPECT_FALSE(thread.hasRenderThread());
}

}  // namespace
}  // namespace vyx
