// The playback decode-and-draw threads on a real pipeline: encoded frames put
// straight into the stream buffers are decoded, converted and drawn while
// playing; converted but not drawn while paused or stopped; a silent channel
// shows its logo only while playing; an oversize frame is dropped, not copied;
// and the split over several threads keeps each channel's pictures.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "fake_views.h"
#include "media/media_pipeline.h"
#include "playback/playback_state.h"
#include "playback/search_render_threads.h"
#include "test_encoder.h"
#include "wait_until.h"

namespace vyx {
namespace {

using namespace std::chrono_literals;

// Every frame decoded, however busy the machine: catching up (which leaves
// late frames out) has its own tests.
MediaPipeline::Options wholeStream() {
  MediaPipeline::Options o;
  o.decoders.decode.catchUp = CatchUp::off();
  return o;
}

class SearchRender : public ::testing::Test {
 protected:
  void start(int threads, int channels) {
    // Each channel's stream starts with a key frame.
    for (auto& e : encoders) e = std::make_unique<test::TestEncoder>(352, 240);
    render = std::make_unique<SearchRenderThreads>(media, views, play, threads,
                                                   [this] { return clock.load(); });
    media.resetForSession();
    render->startSearchRenderThread(channels);
  }
  void TearDown() override {
    if (render) render->stopSearchRenderThread();
  }
  // Encodes one frame and stores it in the channel's stream buffer, as the
  // depacketizer does.
  void store(int ch) {
    std::vector<std::uint8_t> au = encoders[static_cast<std::size_t>(ch)]->encode(test::kBlue.y, test::kBlue.cb, test::kBlue.cr);
    storeBytes(ch, au);
  }
  void storeBytes(int ch, const std::vector<std::uint8_t>& bytes) {
    _STREAM_MGR d;
    d.channel = ch;
    d.length = static_cast<std::int32_t>(bytes.size());
    media.streams.setVideoData(d, bytes.data());
  }
  std::uint64_t converted(int ch) const { return media.stats.ch[static_cast<std::size_t>(ch)].pictures_converted.load(); }
  std::uint64_t drawn(int ch) const { return media.stats.ch[static_cast<std::size_t>(ch)].pictures_rendered.load(); }

  test::FakeViewPort views;
  StopToken stop;
  MediaPipeline media{views, stop, wholeStream()};
  PlaybackState play;
  std::atomic<std::int32_t> clock{1000};
  std::array<std::unique_ptr<test::TestEncoder>, 4> encoders;
  std::unique_ptr<SearchRenderThreads> render;
};

// Every channel's frames are drawn in its own view, with one thread for all
// channels and with the channels split over three threads.
TEST_F(SearchRender, PlayingDrawsEveryFrameOfEveryChannel) {
  for (int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    media.stats.reset();
    for (int ch = 0; ch < 4; ++ch) views.view(ch).drop();
    play.exchangeSpeed(play::kPlay);
    start(threads, 4);
    ASSERT_TRUE(encoders[0]->ok());
    for (int i = 0; i < 3; ++i)
      for (int ch = 0; ch < 4; ++ch) store(ch);
    for (int ch = 0; ch < 4; ++ch) {
      EXPECT_TRUE(test::waitUntil([&] { return drawn(ch) == 3; })) << "channel " << ch << " drew " << drawn(ch);
      PictureRef p = views.view(ch).last();
      ASSERT_TRUE(p);
      EXPECT_EQ(p->width, 352);
    }
    render->stopSearchRenderThread();
    for (int ch = 0; ch < 16; ++ch) EXPECT_FALSE(views.view(ch).last()) << "logo after the stop, ch " << ch;
  }
}

// Paused (16) and stopped (0): frames still arriving are decoded and
// converted, the views keep their last picture; playing again draws.
TEST_F(SearchRender, PausedAndStoppedConvertButDrawNothingNew) {
  for (int code : {int(play::kPaused), int(play::kStopped)}) {
    SCOPED_TRACE(code);
    media.stats.reset();
    play.exchangeSpeed(play::kPlay);
    start(1, 1);
    ASSERT_TRUE(encoders[0]->ok());
    store(0);
    ASSERT_TRUE(test::waitUntil([&] { return drawn(0) == 1; }));
    const int images = views.view(0).images();
    play.exchangeSpeed(code);
    store(0);
    store(0);
    ASSERT_TRUE(test::waitUntil([&] { return converted(0) == 3; }));
    EXPECT_EQ(drawn(0), 1u);
    EXPECT_EQ(views.view(0).images(), images);
    EXPECT_NE(media.pictures[0].lastFrameTime(), 0);
    play.exchangeSpeed(play::kStepForward);  // a frame step draws
    store(0);
    EXPECT_TRUE(test::waitUntil([&] { return drawn(0) == 2; }));
    render->stopSearchRenderThread();
  }
}

// A channel silent for more than 30 s after its pictures shows its logo while
// playing, keeping its size; paused, it does not.
TEST_F(SearchRender, SilenceShowsTheLogoOnlyWhilePlaying) {
  play.exchangeSpeed(play::kPaused);
  start(1, 2);
  store(1);
  ASSERT_TRUE(test::waitUntil([&] { return converted(1) == 1; }));
  clock += 31;
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(views.view(1).logos(), 0) << "paused";
  play.exchangeSpeed(play::kFf2);
  EXPECT_TRUE(test::waitUntil([&] { return views.view(1).logos() == 1; }));
  EXPECT_EQ(views.view(0).logos(), 0) << "a channel that never had pictures";
  EXPECT_EQ(media.pictures[1].curWidth(), 352);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(views.view(1).logos(), 1) << "once per silence";
}

// A stored frame longer than the 524,288-byte input buffer is dropped by the
// read; the frames after it play.
TEST_F(SearchRender, OversizeFrameIsDroppedNotCopied) {
  play.exchangeSpeed(play::kPlay);
  start(1, 1);
  std::vector<std::uint8_t> big(SearchRenderThreads::kInputBufferSize + 1, 0);
  const std::uint8_t sps[] = {0, 0, 0, 1, 0x67, 0x42};
  std::copy(std::begin(sps), std::end(sps), big.begin());
  storeBytes(0, big);
  ASSERT_TRUE(test::waitUntil([&] { return media.stats.ch[0].oversize_reads.load() == 1; }));
  store(0);
  EXPECT_TRUE(test::waitUntil([&] { return drawn(0) == 1; }));
  EXPECT_EQ(media.stats.ch[0].decoder_errors.load(), 0u);
}

}  // namespace
}  // namespace vyx
