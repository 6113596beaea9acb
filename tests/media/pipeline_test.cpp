// The wired pipeline of a live panel, end to end: RTP batches -> depacketizer
// -> stream buffer -> decoder thread -> output picture -> render thread ->
// labelled picture in the view, with the stamps of every stage; then the
// session-start reset.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "fake_views.h"
#include "media/codec_type.h"
#include "media/media_clock.h"
#include "media/media_pipeline.h"
#include "rtp_builder.h"
#include "test_encoder.h"
#include "wait_until.h"

namespace vyx {
namespace {

using namespace std::chrono_literals;
using test::Bytes;

TEST(MediaPipeline, LiveFramesReachTheViewLabelledWithTheirStamps) {
  test::FakeViewPort views;
  StopToken stop;
  MediaPipeline::Options options;
  options.depacketizer.store_pause = 0us;
  // Every frame, however busy the machine (catching up has its own tests).
  options.decoders.decode.catchUp = CatchUp::off();
  MediaPipeline media(views, stop, options);
  media.resetForSession();
  constexpr int kChannels = 2;
  // As the session driver starts them.
  ASSERT_TRUE(media.decoders.startDecoderThreads(kChannels));
  ASSERT_TRUE(media.renderThread.startRenderThread(kChannels));
  views.selected = 1;

  test::TestEncoder enc(704, 480);
  ASSERT_TRUE(enc.ok());
  tPAYLOAD_MGR mgr;
  Bytes assembly(RtpDepacketizer::kAssemblyBufferSize);
  std::uint16_t seq = 0;
  // Receipt stamps as the receive loop gives them (steady clock, now): a
  // frame stamped long ago would be late and left out to catch up.
  const std::int64_t received = steadyMicros();
  for (int i = 0; i < 3; ++i) {
    Bytes au = enc.encode(test::kBlue.y, test::kBlue.cb, test::kBlue.cr);
    // As a DVR sends it: no encoder SEI, and an MTU small enough that the
    // IDR slice comes as FU-A (a fragmented unit completes the batch).
    std::vector<Bytes> units = test::splitAnnexB(au.data(), au.size());
    std::erase_if(units, [](const Bytes& u) { return (u[0] & 0x1F) == 6; });
    test::fillQueue(mgr.current(), test::packetizeAccessUnit(units, 200, seq));
    ASSERT_EQ(media.depacketizer.rtpPayloadTProc2(1, mgr.current().payload_buffer,
                                                  mgr.current().payload_count, assembly, received + i),
              0);
  }
  ASSERT_TRUE(test::waitUntil([&] {
    PictureRef p = views.view(1).last();
    return p && p->times.received_us == received + 2;
  }));
  PictureRef pic = views.view(1).last();
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->width, 704);
  EXPECT_EQ(pic->height, 480);
  const std::uint8_t* body = pic->bits + 400 * pic->stride + 600 * 4;  // B, G, R, A
  EXPECT_GT(body[0], 220);
  EXPECT_LT(body[2], 40);
  EXPECT_EQ(body[3], 0xFF);
  EXPECT_LE(pic->times.received_us, pic->times.assembled_us);
  EXPECT_LE(pic->times.assembled_us, pic->times.decoded_us);
  EXPECT_LE(pic->times.decoded_us, pic->times.converted_us);
  EXPECT_LE(pic->times.converted_us, pic->times.labelled_us);
  EXPECT_EQ(views.view(0).images(), 0);
  EXPECT_EQ(media.depacketizer.codecType(1), kCodecTypeH264Stream);

  media.renderThread.stopRenderThread();
  media.decoders.stopDecoderThreads();
  EXPECT_EQ(views.view(1).logos(), 1);

  media.resetForSession();
  EXPECT_FALSE(media.depacketizer.findSps(1));
  EXPECT_EQ(media.depacketizer.codecType(1), kCodecIdH264);
  EXPECT_FALSE(media.streams.channel(1).hasStorage());
  EXPECT_TRUE(media.streams.channel(1).waitingForKeyFrame());
  EXPECT_EQ(media.pictures[1].lastFrameTime(), 0);
  EXPECT_EQ(media.stats.ch[1].network_drops.load(), 0u);
  EXPECT_EQ(media.stats.ch[1].frames_assembled.load(), 3u);
}

// The watchdog's flag reaches the pane as the session's kind of notice,
// never hides the session's own notice, and its clearing clears only itself.
TEST(MediaPipeline, FrozenChannelsShowTheirNoticeWithoutOverwritingTheSessions) {
  for (const ChannelNotice kind : {ChannelNotice::NoVideo, ChannelNotice::NoRecording}) {
    SCOPED_TRACE(channelNoticeText(kind));
    test::FakeViewPort views;
    StopToken stop;
    std::int64_t now = 1'000'000;
    MediaPipeline::Options options;
    options.frozenNotice = kind;
    options.watchdogClock = [&] { return now; };
    MediaPipeline media(views, stop, options);
    media.watchdog.armChannels(3);
    media.setNotice(2, ChannelNotice::ConnectionFailed);  // given up: no longer watched
    now += 3'000'000;
    media.watchdog.check();
    EXPECT_EQ(views.view(0).notice(), kind);
    EXPECT_EQ(views.view(1).notice(), kind);
    EXPECT_EQ(views.view(2).notice(), ChannelNotice::ConnectionFailed);
    EXPECT_EQ(media.stats.ch[2].frozen_count.load(), 0u);

    // A new picture clears channel 0's flag; the session's notice on channel
    // 1 stays when the flag under it clears.
    media.stats.ch[0].pictures_converted.fetch_add(1);
    media.setNotice(1, ChannelNotice::ConnectionFailed);
    media.stats.ch[1].pictures_converted.fetch_add(1);
    now += FrozenWatchdog::kCheckInterval.count() * 1000;
    media.watchdog.check();
    EXPECT_EQ(views.view(0).notice(), ChannelNotice::None);
    EXPECT_EQ(views.view(1).notice(), ChannelNotice::ConnectionFailed);
  }
}

}  // namespace
}  // namespace vyx
