// The frame tap of the media path: every frame the depacketizer stores is
// offered to the channel's sink with its RTP timestamp and key flag; sender
// reports are parsed for it; a sink taken off is never called again.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "media/frame_taps.h"
#include "media/rtp_depacketizer.h"
#include "media/stream_buffers.h"
#include "rtp_builder.h"

namespace vyx {
namespace {

using test::annexB;
using test::Bytes;
using test::nal;

struct Tapped {
  int channel;
  Bytes bytes;
  std::uint32_t rtp;
  bool key;
};

class RecordingSink : public FrameSink {
 public:
  void onFrame(const TappedFrame& f) override {
    std::lock_guard lock(mutex);
    frames.push_back({f.channel, Bytes(f.data, f.data + f.size), f.rtp_timestamp, f.key});
  }
  void onSenderReport(const SenderReport& r) override {
    std::lock_guard lock(mutex);
    reports.push_back(r);
  }
  std::size_t frameCount() {
    std::lock_guard lock(mutex);
    return frames.size();
  }
  std::mutex mutex;
  std::vector<Tapped> frames;
  std::vector<SenderReport> reports;
};

Bytes stamped(Bytes packet, std::uint32_t rtp) {
  putBe32(&packet[4], rtp);
  return packet;
}

class MediaFrameTap : public ::testing::Test {
 protected:
  static constexpr int kCh = 6;
  MediaFrameTap() : streams(stats), depack(streams, stats, RtpDepacketizer::Options{std::chrono::microseconds(0)}) {}
  int run(const std::vector<Bytes>& pkts) {
    test::fillQueue(mgr.current(), pkts);
    out.assign(RtpDepacketizer::kAssemblyBufferSize, 0);
    return depack.rtpPayloadTProc2(kCh, mgr.current().payload_buffer, mgr.current().payload_count,
                                   std::span<std::uint8_t>(out.data(), out.size()));
  }
  MediaStats stats;
  StreamBuffers streams;
  RtpDepacketizer depack;
  tPAYLOAD_MGR mgr;
  Bytes out;
};

TEST_F(MediaFrameTap, OffersEveryStoredFrameWithItsTimeAndKeyFlag) {
  const Bytes sps = {0x67, 0x42, 0x00, 0x1E, 0x95}, pps = {0x68, 0xCE, 0x38};
  const Bytes idr = nal(5, 90, 0x44), slice = nal(1, 30, 0x22);
  RecordingSink sink;
  depack.taps().setSink(kCh, &sink);

  // Key frame: SPS, PPS, then the IDR in FU-A fragments; the last one's
  // timestamp is the frame's.
  std::vector<Bytes> key = {stamped(test::rtpPacket(sps), 1000), stamped(test::rtpPacket(pps), 1000)};
  for (const Bytes& f : test::fuA(idr, 40)) key.push_back(stamped(test::rtpPacket(f), 1000));
  ASSERT_EQ(run(key), 0);
  // A P slice as a single packet; an IDR behind a STAP-A of SPS and PPS.
  ASSERT_EQ(run({stamped(test::rtpPacket(slice, true), 4000)}), 0);
  ASSERT_EQ(run({stamped(test::rtpPacket(test::stapA({sps, pps})), 7000), stamped(test::rtpPacket(idr, true), 7000)}),
            0);
  // An FU-A unit whose end never came: not stored, not offered.
  const auto frags = test::fuA(idr, 40);
  ASSERT_EQ(run({stamped(test::rtpPacket(frags[0]), 9000), stamped(test::rtpPacket(frags[1]), 9000)}), 0);

  ASSERT_EQ(sink.frames.size(), 3u);
  const std::vector<Bytes> expected = {annexB({sps, pps, idr}), annexB({slice}), annexB({sps, pps, idr})};
  const std::uint32_t rtps[] = {1000, 4000, 7000};
  const bool keys[] = {true, false, true};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sink.frames[i].channel, kCh);
    EXPECT_EQ(sink.frames[i].bytes, expected[i]) << i;
    EXPECT_EQ(sink.frames[i].rtp, rtps[i]) << i;
    EXPECT_EQ(sink.frames[i].key, keys[i]) << i;
  }

  // Taken off: never called again; other channels were never offered any.
  depack.taps().setSink(kCh, nullptr);
  ASSERT_EQ(run({test::rtpPacket(sps), test::rtpPacket(pps), test::rtpPacket(idr, true)}), 0);
  EXPECT_EQ(sink.frames.size(), 3u);
  EXPECT_EQ(stats.ch[kCh].frames_assembled.load(), 4u) << "the stream buffer got them all the same";
}

TEST(MediaFrameTaps, SenderReportsAreReadFromTheRtcpPacket) {
  FrameTaps taps;
  RecordingSink sink;
  Bytes sr(28, 0);
  sr[0] = 0x80;
  sr[1] = 200;
  putBe32(&sr[8], 3471292800u);
  putBe32(&sr[12], 0x80000000u);
  putBe32(&sr[16], 123456u);
  taps.offerSenderReport(2, ByteView(sr.data(), sr.size()));  // no sink yet
  taps.setSink(2, &sink);
  taps.setSink(16, &sink);  // no such channel: ignored
  EXPECT_FALSE(taps.hasSink(16));
  taps.offerSenderReport(2, ByteView(sr.data(), sr.size()));
  taps.offerSenderReport(2, ByteView(sr.data(), 19));  // cut before the RTP time
  Bytes receiverReport = sr;
  receiverReport[1] = 201;
  taps.offerSenderReport(2, ByteView(receiverReport.data(), receiverReport.size()));
  taps.offerSenderReport(3, ByteView(sr.data(), sr.size()));  // another channel
  ASSERT_EQ(sink.reports.size(), 1u);
  EXPECT_EQ(sink.reports[0].ntp_seconds, 3471292800u);
  EXPECT_EQ(sink.reports[0].ntp_fraction, 0x80000000u);
  EXPECT_EQ(sink.reports[0].rtp_timestamp, 123456u);
}

TEST(MediaFrameTaps, SinkTakenOffWhileFramesFlowIsNeverCalledAgain) {
  FrameTaps taps;
  const Bytes au = annexB({nal(1, 8)});
  std::atomic<bool> done{false};
  std::thread receive([&] {
    TappedFrame f;
    f.channel = 1;
    f.data = au.data();
    f.size = au.size();
    while (!done.load()) {
      taps.offerFrame(f);
      std::this_thread::yield();  // frames come apart, not in one locked run
    }
  });
  for (int round = 0; round < 50; ++round) {
    RecordingSink sink;
    taps.setSink(1, &sink);
    while (sink.frameCount() == 0) std::this_thread::yield();
    taps.setSink(1, nullptr);
    const std::size_t seen = sink.frameCount();
    std::this_thread::yield();
    ASSERT_EQ(sink.frameCount(), seen) << "called after setSink(nullptr) returned";
  }  // each sink is destroyed right after it was taken off
  done.store(true);
  receive.join();
}

}  // namespace
}  // namespace vyx
