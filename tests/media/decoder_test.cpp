// Decoder threads end to end on H.264 made at test time: RTP packets ->
// depacketizer -> stream buffer -> decoder thread -> 32-bit output picture,
// with the size table, conversion contexts, the silence logo, leaving on a
// session error, and the decoder's reopen after repeated failures.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "fake_views.h"
#include "log_capture.h"
#include "media/decoder_threads.h"
#include "media/h264_decoder.h"
#include "media/rtp_depacketizer.h"
#include "rtp_builder.h"
#include "test_encoder.h"
#include "wait_until.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace vyx {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::Ycc;

// Every frame decoded and converted, however busy the machine: catching up
// (which leaves late frames out) has its own tests.
DecodeStep::Options wholeStream() {
  // Only catch-up is changed from the defaults; with it off, every fed frame reaches the counters
  // that the tests below wait on.
  DecodeStep::Options o;
  o.catchUp = CatchUp::off();
  return o;
}

// Wires one depacketizer and one DecoderThreads to the same StreamBuffers, OutputPictures, fake
// views, stop token and stats. A test feeds RTP on one side and reads pictures and counters on the
// other. The threads' clock is the atomic `now`, counted in seconds (1000 to 1030 is the 30 s of
// the logo test), so tests move time by storing into it.
class MediaDecoder : public ::testing::Test {
 protected:
  // Members are built in declaration order, not in this list's order. stats, now, views and stop
  // are declared before the objects that take them; reordering the fields below could hand a
  // constructor an unbuilt member. The assembly buffer gets the depacketizer's full size so any
  // test frame fits.
  MediaDecoder()
      : streams(stats),
        depack(streams, stats, RtpDepacketizer::Options{0us}),
        decoders(streams, pictures, views, stop, stats,
                 DecoderThreads::Options{[this] { return now.load(); }, 10ms, 0, wholeStream()}),
        assembly(RtpDepacketizer::kAssemblyBufferSize) {}

  // Encodes `frames` pictures of one colour and sends them through the
  // depacketizer of channel `ch`, one RTP batch per access unit.
  void feed(int ch, test::TestEncoder& enc, Ycc colour, int frames) {
    // An ASSERT here returns only from feed, not from the test; the caller goes on and fails later
    // when its waitUntil times out.
    ASSERT_TRUE(enc.ok()) << "libx264 encoder not available";
    for (int i = 0; i < frames; ++i) {
      Bytes au = enc.encode(colour.y, colour.cb, colour.cr);
      ASSERT_FALSE(au.empty());
      // Each access unit is split into NAL units and packetized with seq[ch], a counter kept per
      // channel here, so channels fed in turn use separate counters.
      std::vector<Bytes> pkts =
          test::packetizeAccessUnit(test::splitAnnexB(au.data(), au.size()), 1400, seq[ch]);
      tPAYLOAD_MGR& mgr = mgrs[static_cast<std::size_t>(ch)];
      // The channel's queue is refilled for every access unit, so each depacketizer call sees one
      // unit's packets; any result other than 0 fails the feed.
      test::fillQueue(mgr.current(), pkts);
      ASSERT_EQ(
          depack.rtpPayloadTProc2(ch, mgr.current().payload_buffer, mgr.current().payload_count, assembly),
          0);
    }
  }
  // These read the per-channel counters that the decoder threads update; tests poll them through
  // waitUntil rather than sleeping a fixed time.
  std::uint64_t converted(int ch) { return stats.ch[static_cast<std::size_t>(ch)].pictures_converted.load(); }
  std::uint64_t decoded(int ch) { return stats.ch[static_cast<std::size_t>(ch)].frames_decoded.load(); }

  // Samples one pixel as r, g, b and allows 24 per component by default for the lossy encode.
  // pixel() fails outside the current picture or when nothing was converted, as the tests below
  // also check directly.
  void expectColour(int ch, int x, int y, int r, int g, int b, int tolerance = 24) {
    std::uint8_t px[3];
    ASSERT_TRUE(pictures[ch].pixel(x, y, px)) << "ch " << ch << " at " << x << "," << y;
    EXPECT_NEAR(px[0], r, tolerance) << "ch " << ch << " at " << x << "," << y;
    EXPECT_NEAR(px[1], g, tolerance) << "ch " << ch << " at " << x << "," << y;
    EXPECT_NEAR(px[2], b, tolerance) << "ch " << ch << " at " << x << "," << y;
  }

  test::FakeViewPort views;
  StopToken stop;
  // Seconds on the decoder threads' clock; lastFrameTime reports this starting 1000 after the
  // first pictures.
  std::atomic<std::int32_t> now{1000};
  MediaStats stats;
  StreamBuffers streams;
  OutputPictures pictures;
  RtpDepacketizer depack;
  DecoderThreads decoders;
  Bytes assembly;
  // One payload manager per channel, so feeds to different channels never share a queue.
  std::array<tPAYLOAD_MGR, kMaxChannels> mgrs;
  std::array<std::uint16_t, kMaxChannels> seq{};
};

TEST_F(MediaDecoder, ConvertsSupportedSizesAndSkipsOthers) {
  decoders.startDecoderThreads(3);
  test::TestEncoder cif(352, 240), d1(704, 480), svga(800, 600);
  feed(0, cif, test::kRed, 4);
  feed(1, d1, test::kBlue, 4);
  feed(2, svga, test::kGreen, 4);
  // 800x600 is decoded but never converted, so channel 2 is waited on through decoded() while
  // channels 0 and 1 use converted().
  ASSERT_TRUE(test::waitUntil([&] { return converted(0) >= 4 && converted(1) >= 4 && decoded(2) >= 4; }));

  EXPECT_EQ(pictures[0].curWidth(), 352);
  EXPECT_EQ(pictures[0].curHeight(), 240);
  EXPECT_EQ(pictures[1].curWidth(), 704);
  EXPECT_EQ(pictures[1].curHeight(), 480);
  // The decoder's size is reported even when the table does not hold it.
  EXPECT_EQ(pictures[2].curWidth(), 800);
  EXPECT_EQ(pictures[2].curHeight(), 600);

  // Each output picture is the picture's own size, 32-bit, nothing beyond.
  expectColour(0, 0, 0, 255, 0, 0);
  expectColour(0, 351, 239, 255, 0, 0);
  expectColour(1, 703, 479, 0, 0, 255);
  std::uint8_t px[3];
  EXPECT_FALSE(pictures[0].pixel(352, 0, px));
  EXPECT_FALSE(pictures[0].pixel(0, 240, px));
  EXPECT_FALSE(pictures[1].pixel(704, 479, px));
  EXPECT_FALSE(pictures[2].pixel(0, 0, px)) << "nothing converted";
  // Memory held is a whole number of unpadded buffers: 352*240*4 = 337,920 bytes each, times the
  // number of buffers the picture made.
  EXPECT_EQ(pictures[0].bytesHeld(), 352u * 240 * 4 * static_cast<std::size_t>(pictures[0].buffersMade()));
  EXPECT_EQ(pictures[2].bytesHeld(), 0u) << "an unsupported size takes no memory";

  EXPECT_EQ(stats.ch[0].conversion_contexts.load(), 1u);
  EXPECT_EQ(stats.ch[1].conversion_contexts.load(), 1u);
  EXPECT_EQ(stats.ch[2].conversion_contexts.load(), 0u);
  EXPECT_GE(stats.ch[2].unsupported_size.load(), 4u);
  // The clock never moved, so the stamp is still the starting 1000.
  EXPECT_EQ(pictures[0].lastFrameTime(), 1000);
  EXPECT_EQ(pictures[2].lastFrameTime(), 0) << "an unsupported size never counts as shown";
  EXPECT_EQ(pictures[2].sequence(), 0u);

  // Stamps travel with the picture.
  bool read = pictures[0].read(
      [](const std::uint8_t* bits, int stride, int w, int h, std::uint64_t, const FrameTimes& t) {
        EXPECT_EQ(w, 352);
        EXPECT_EQ(h, 240);
        // A stride of 352*4 = 1408 bytes means rows carry no padding.
        EXPECT_EQ(stride, 352 * 4);
        EXPECT_EQ(bits[3], 0xFF) << "RGB32 layout: B, G, R, 0xff";
        // The four stamps must come in pipeline order: received, assembled, decoded, converted.
        EXPECT_GT(t.received_us, 0);
        EXPECT_GE(t.assembled_us, t.received_us);
        EXPECT_GE(t.decoded_us, t.assembled_us);
        EXPECT_GE(t.converted_us, t.decoded_us);
      });
  EXPECT_TRUE(read);
  decoders.stopDecoderThreads();
  EXPECT_FALSE(decoders.running(0));
}

// The output picture's memory follows the stream's size both ways.
TEST_F(MediaDecoder, FollowsASizeChangeWithASecondConversionContext) {
  decoders.startDecoderThreads(1);
  test::TestEncoder small(352, 240), large(704, 480);
  feed(0, small, test::kRed, 3);
  ASSERT_TRUE(test::waitUntil([&] { return converted(0) >= 3; }));
  EXPECT_EQ(pictures[0].curWidth(), 352);
  feed(0, large, test::kBlue, 3);
  ASSERT_TRUE(test::waitUntil([&] { return converted(0) >= 6; }));
  EXPECT_EQ(pictures[0].curWidth(), 704);
  EXPECT_EQ(pictures[0].curHeight(), 480);
  // The switch to 704x480 made one more context, giving 2 in all rather than one per frame.
  EXPECT_EQ(stats.ch[0].conversion_contexts.load(), 2u);
  expectColour(0, 703, 479, 0, 0, 255);
  constexpr std::size_t kSmall = 352 * 240 * 4, kLarge = 704 * 480 * 4;
  // kLarge is 704*480*4 = 1,351,680 bytes; the memory must cover at least one large buffer and at
  // most two.
  EXPECT_GE(pictures[0].bytesHeld(), kLarge);
  EXPECT_LE(pictures[0].bytesHeld(), 2 * kLarge);
  test::TestEncoder smallAgain(352, 240);  // starts with a key frame
  feed(0, smallAgain, test::kGreen, 3);
  ASSERT_TRUE(test::waitUntil([&] { return converted(0) >= 9; }));
  // A wider tolerance of 40 is allowed for the green picture.
  expectColour(0, 351, 239, 0, 255, 0, 40);
  std::uint8_t px[3];
  EXPECT_FALSE(pictures[0].pixel(352, 0, px)) << "never read past the picture";
  // Back at 352x240 the memory must lie between 337,920 and 675,840 bytes, which no large buffer
  // fits.
  EXPECT_GE(pictures[0].bytesHeld(), kSmall);
  EXPECT_LE(pictures[0].bytesHeld(), 2 * kSmall) << "the large buffers were given back";
}

TEST_F(MediaDecoder, SilentChannelShowsItsLogoAfterMoreThan30Seconds) {
  decoders.startDecoderThreads(2);
  test::TestEncoder enc(352, 240);
  feed(0, enc, test::kRed, 2);
  ASSERT_TRUE(test::waitUntil([&] { return converted(0) >= 2; }));
  ASSERT_EQ(pictures[0].lastFrameTime(), 1000);

  now = 1030;  // exactly 30 s: not yet
  // Sleeping 60 ms gives the threads time to act on the new clock value; no logo may appear during
  // it.
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(views.view(0).logos(), 0);
  now = 1031;
  ASSERT_TRUE(test::waitUntil([&] { return views.view(0).logos() == 1; }));
  // Showing the logo clears the picture's size and restamps it with the current time, 1031.
  EXPECT_EQ(pictures[0].curWidth(), 0);
  EXPECT_EQ(pictures[0].curHeight(), 0);
  EXPECT_EQ(pictures[0].lastFrameTime(), 1031);
  // 1061 is exactly 30 s after the restamp at 1031, so again no logo yet.
  now = 1061;
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(views.view(0).logos(), 1);
  now = 1062;  // renewed: again every 31 s of silence
  ASSERT_TRUE(test::waitUntil([&] { return views.view(0).logos() == 2; }));
  EXPECT_EQ(views.view(1).logos(), 0) << "a channel that never showed a picture keeps its look";
}

TEST_F(MediaDecoder, LeavesOnASessionErrorAndStopsPromptly) {
  test::LogCapture logs;
  decoders.startDecoderThreads(16);
  std::this_thread::sleep_for(20ms);
  stop.requestStop();
  // All 16 threads were started; the lines for indices 0 and 15 show that the first and last
  // threads left after the stop request.
  ASSERT_TRUE(test::waitUntil([&] {
    return logs.contains("thx_index:0, decoder thread Cancelled") &&
           logs.contains("thx_index:15, decoder thread Cancelled");
  }));
  decoders.stopDecoderThreads();
  EXPECT_TRUE(logs.contains("stop Decodes begin"));
  EXPECT_TRUE(logs.contains("stop Decodes end"));

  // The stop request is cleared before starting again; running(15) is checked straight after that
  // start.
  stop.reset();
  decoders.startDecoderThreads(16);
  EXPECT_TRUE(decoders.running(15));
  const auto t0 = std::chrono::steady_clock::now();
  decoders.stopDecoderThreads();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s) << "a stop wakes the waiting threads";
  EXPECT_FALSE(decoders.running(0));
  // Two rounds of 16 threads give a count of 2, so the line is written once per round and not once
  // per thread.
  EXPECT_EQ(logs.count("decoderTProc() - 7"), 2);
}

TEST_F(MediaDecoder, StopWithNoThreadsLogsBothLines) {
  test::LogCapture logs;
  // Even with no thread started, stopping writes both log lines.
  decoders.stopDecoderThreads();
  EXPECT_TRUE(logs.contains("stop Decodes begin"));
  EXPECT_TRUE(logs.contains("stop Decodes end"));
}

TEST(MediaH264Decoder, DropsToAKeyFrameAndReopensAfterRepeatedFailures) {
  ChannelStats stats;
  H264Decoder dec(4, stats);
  ASSERT_TRUE(dec.open());
  test::TestEncoder enc(352, 240);
  ASSERT_TRUE(enc.ok());
  // Appends kInputPadding zero bytes while the length passed stays the unpadded size. The padded
  // copy is a temporary that lives to the end of the full expression, so its data() stays valid
  // for the whole decode call.
  auto padded = [](Bytes b) {
    b.resize(b.size() + H264Decoder::kInputPadding, 0);
    return b;
  };
  // The encoder's first output is the key frame; p1 and p2 follow it, all of one colour.
  const Bytes key = enc.encode(81, 90, 240);
  const Bytes p1 = enc.encode(81, 90, 240);
  const Bytes p2 = enc.encode(81, 90, 240);

  // A fresh decoder drops input until a key frame.
  EXPECT_EQ(dec.decode(padded(p1).data(), static_cast<int>(p1.size())), H264Decoder::Result::Skipped);
  EXPECT_EQ(dec.decode(padded(key).data(), static_cast<int>(key.size())), H264Decoder::Result::Picture);
  EXPECT_EQ(dec.picture()->width, 352);
  // Once the key frame has opened decoding, the same p1 that was skipped before now yields a
  // picture.
  EXPECT_EQ(dec.decode(padded(p1).data(), static_cast<int>(p1.size())), H264Decoder::Result::Picture);

  // Bytes with no start code at all are rejected by the parser.
  const Bytes junk(200, 0x5A);
  // Every junk packet fails and counts one error; after kReopenAfterFailures of them the decoder
  // reopens exactly once.
  for (int i = 0; i < H264Decoder::kReopenAfterFailures; ++i)
    EXPECT_EQ(dec.decode(padded(junk).data(), static_cast<int>(junk.size())), H264Decoder::Result::Rejected)
        << i;
  EXPECT_EQ(stats.decoder_errors.load(), static_cast<std::uint64_t>(H264Decoder::kReopenAfterFailures));
  EXPECT_EQ(stats.decoder_reopens.load(), 1u);
  EXPECT_TRUE(dec.isOpen());
  EXPECT_TRUE(dec.waitingForKeyFrame());
  // The reopened decoder again waits for a key frame, so p2 is skipped and only the key frame
  // decodes.
  EXPECT_EQ(dec.decode(padded(p2).data(), static_cast<int>(p2.size())), H264Decoder::Result::Skipped);
  EXPECT_EQ(dec.decode(padded(key).data(), static_cast<int>(key.size())), H264Decoder::Result::Picture);
  // Two key-frame drops: p1 on the fresh decoder and p2 after the reopen.
  EXPECT_EQ(stats.decoder_keyframe_drops.load(), 2u);
}

}  // namespace
}  // namespace vyx
