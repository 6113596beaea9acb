// The receive loop's frame collection: which packets make a frame, which are
// dropped, and when the batch goes to the depacketizer.
#include "session/rtp_frame_collector.h"

#include <gtest/gtest.h>

#include <vector>

#include "media/stream_buffers.h"

namespace vyx {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Result = RtpFrameCollector::Result;

constexpr int kSei = 6, kSps = 7, kPps = 8, kSlice = 1, kFuA = 28, kStapA = 24;

Bytes packet(std::uint16_t seq, int nalType, bool marker = false, std::uint32_t stamp = 9000,
             std::size_t body = 20) {
  Bytes p = {0x80,
             static_cast<std::uint8_t>((marker ? 0x80 : 0) | 96),
             static_cast<std::uint8_t>(seq >> 8),
             static_cast<std::uint8_t>(seq),
             0,
             0,
             0,
             0,
             0x12,
             0x34,
             0x56,
             0x78};
  putBe32(&p[4], stamp);
  p.push_back(static_cast<std::uint8_t>(0x60 | nalType));
  if (nalType == kFuA) p.push_back(0x05);  // FU header: middle fragment of an IDR
  p.insert(p.end(), body, 0xAB);
  return p;
}

// A STAP-A packet aggregating units of the given NAL types (4 bytes each);
// `cut` leaves the last unit's size field claiming more bytes than follow.
Bytes stapPacket(std::uint16_t seq, std::initializer_list<int> types, bool cut = false) {
  Bytes p = packet(seq, kStapA, false, 9000, 0);
  for (int t : types) {
    p.push_back(0);
    p.push_back(4);
    p.push_back(static_cast<std::uint8_t>(0x60 | t));
    p.insert(p.end(), 3, 0xCD);
  }
  if (cut) p.resize(p.size() - 2);
  return p;
}

class LiveFrameCollector : public ::testing::Test {
 protected:
  LiveFrameCollector()
      : streams(stats), depacketizer(streams, stats, opts()), collector(1, depacketizer, stats.ch[1], state) {
    streams.reset();
  }
  static RtpDepacketizer::Options opts() {
    RtpDepacketizer::Options o;
    o.store_pause = std::chrono::microseconds(0);
    return o;
  }
  Result put(const Bytes& p) { return collector.onVideoPacket(ByteView(p.data(), p.size()), 1); }
  std::uint64_t stored() const { return stats.ch[1].frames_assembled.load(); }
  std::uint64_t drops() const { return stats.ch[1].network_drops.load(); }

  MediaStats stats;
  StreamBuffers streams;
  RtpDepacketizer depacketizer;
  SessionState state;
  RtpFrameCollector collector;
};

TEST_F(LiveFrameCollector, AFrameStartsOnlyWithASequenceParameterSet) {
  EXPECT_EQ(put(packet(10, kSlice, true)), Result::Dropped);
  EXPECT_EQ(put(packet(11, kPps)), Result::Dropped);
  EXPECT_EQ(collector.packetCount(), 0);
  EXPECT_EQ(put(packet(12, kSps)), Result::Taken);
  EXPECT_EQ(put(packet(13, kPps)), Result::Taken);
  EXPECT_EQ(put(packet(14, kSlice, true)), Result::Taken);
  EXPECT_EQ(stored(), 1u);
  EXPECT_EQ(collector.packetCount(), 0);
  EXPECT_EQ(state.payloadType(), 96);
  // Once seen, later frames need no SPS of their own.
  EXPECT_EQ(put(packet(15, kSlice, true, 12000)), Result::Taken);
  EXPECT_EQ(stored(), 2u);
  EXPECT_EQ(collector.frameInterval(), 33);  // 3,000 ticks of 90 kHz
  EXPECT_EQ(drops(), 0u);
}

// Many cameras send their parameter sets in one STAP-A packet: the frame
// starts there. What is dropped while the channel waits for an SPS is counted
// apart from the network's losses.
TEST_F(LiveFrameCollector, AFrameStartsOnAnSpsInsideAnAggregationPacket) {
  const struct {
    const char* name;
    Bytes first;
    bool starts;
  } cases[] = {
      {"SPS and PPS aggregated", stapPacket(20, {kSps, kPps}), true},
      {"SPS after an SEI", stapPacket(20, {kSei, kSps, kPps}), true},
      {"no SPS inside", stapPacket(20, {kSei, kPps}), false},
      {"SPS behind a cut-off unit", stapPacket(20, {kPps, kSps}, true), false},
      {"header only", packet(20, kStapA, false, 9000, 0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MediaStats st;
    StreamBuffers sb(st);
    sb.reset();
    RtpDepacketizer dp(sb, st, opts());
    RtpFrameCollector col(1, dp, st.ch[1], state);
    const Bytes slice = packet(21, kSlice, true);
    EXPECT_EQ(col.onVideoPacket(ByteView(c.first.data(), c.first.size()), 1),
              c.starts ? Result::Taken : Result::Dropped);
    col.onVideoPacket(ByteView(slice.data(), slice.size()), 1);
    EXPECT_EQ(st.ch[1].frames_assembled.load(), c.starts ? 1u : 0u);
    EXPECT_EQ(st.ch[1].sync_drops.load(), c.starts ? 0u : 2u) << "the aggregation packet and the slice";
    EXPECT_EQ(st.ch[1].network_drops.load(), 0u);
  }
}

TEST_F(LiveFrameCollector, SequenceNumbers) {
  // 100, 101, 103: 103 is a loss; the frame and the packet are dropped.
  put(packet(100, kSps));
  put(packet(101, kPps));
  depacketizer.setFindSps(1, true);
  EXPECT_EQ(put(packet(103, kFuA)), Result::Dropped);
  EXPECT_EQ(collector.packetCount(), 0);
  EXPECT_FALSE(collector.spsSeen());
  EXPECT_FALSE(depacketizer.findSps(1));
  EXPECT_EQ(drops(), 1u);
  // A repeat and a jump back keep the frame.
  put(packet(104, kSps));
  EXPECT_EQ(put(packet(104, kPps)), Result::Taken);
  EXPECT_EQ(put(packet(50, kFuA)), Result::Taken);
  EXPECT_EQ(collector.packetCount(), 3);
  EXPECT_EQ(put(packet(65535, kFuA)), Result::Dropped) << "65535 is far past 50";
  // So does the wrap from 65535 to 0.
  put(packet(65534, kSps));
  EXPECT_EQ(put(packet(65535, kPps)), Result::Taken);
  EXPECT_EQ(put(packet(0, kFuA)), Result::Taken);
  EXPECT_EQ(put(packet(1, kFuA)), Result::Taken);
  EXPECT_EQ(collector.packetCount(), 4);
  EXPECT_EQ(drops(), 2u);
}

TEST_F(LiveFrameCollector, MarkerOnParameterSetsOrSeiDoesNotCompleteAFrame) {
  put(packet(1, kSps, true));
  put(packet(2, kPps, true));
  put(packet(3, kSei, true));
  EXPECT_EQ(collector.packetCount(), 3);
  EXPECT_EQ(stored(), 0u);
  put(packet(4, kSlice, true));
  EXPECT_EQ(collector.packetCount(), 0);
  EXPECT_EQ(stored(), 1u);
}

TEST_F(LiveFrameCollector, FramesOf499PacketsGoThroughAndOf500AreDropped) {
  std::uint16_t seq = 1;
  put(packet(seq++, kSps));
  for (int i = 0; i < 497; ++i) put(packet(seq++, kSlice, false, 9000, 4));
  EXPECT_EQ(put(packet(seq++, kSlice, true, 9000, 4)), Result::Taken);
  EXPECT_EQ(stored(), 498u) << "every single slice of the batch is a frame";
  EXPECT_EQ(drops(), 0u);

  put(packet(seq++, kSps, false, 12000));
  for (int i = 0; i < 498; ++i) put(packet(seq++, kSlice, false, 12000, 4));
  EXPECT_EQ(collector.packetCount(), 499);
  EXPECT_EQ(put(packet(seq++, kSlice, true, 12000, 4)), Result::Dropped);
  EXPECT_EQ(collector.packetCount(), 0);
  EXPECT_FALSE(collector.spsSeen());
  EXPECT_EQ(stored(), 498u);
  EXPECT_EQ(drops(), 1u);
}

TEST_F(LiveFrameCollector, AFailedBatchRestartsTheCollection) {
  put(packet(1, kSps));
  // STAP-A whose first unit announces size 0: the depacketizer refuses it.
  Bytes stap = packet(2, kStapA, true, 9000, 0);
  stap.insert(stap.end(), {0x00, 0x00});
  EXPECT_EQ(put(stap), Result::DepacketizerFailed);
  EXPECT_EQ(collector.packetCount(), 0);
  EXPECT_FALSE(collector.spsSeen());
  EXPECT_EQ(put(packet(200, kSlice, true)), Result::Dropped)
      << "the sequence starts afresh, waiting for an SPS";
}

}  // namespace
}  // namespace vyx
