// RTP depacketizer: RFC 6184 single NAL units, FU-A and STAP-A into stored
// start-code frames, with the SPS gate, broken-fragmentation and size-error
// handling, and frames that do not fit the assembly buffer.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "log_capture.h"
#include "media/codec_type.h"
#include "media/rtp_depacketizer.h"
#include "media/stream_buffers.h"
#include "rtp_builder.h"

namespace vyx {
namespace {

using test::annexB;
using test::Bytes;
using test::fuA;
using test::nal;
using test::rtpPacket;
using test::stapA;

// kSps is six bytes long; the exact-fit test's size sum counts on that.
const Bytes kSps = {0x67, 0x42, 0x00, 0x1E, 0x95, 0xA8};
const Bytes kPps = {0x68, 0xCE, 0x38, 0x80};
const Bytes kIdr = nal(5, 40, 0x11);
const Bytes kSlice1 = nal(1, 20, 0x22);
const Bytes kSlice2 = nal(1, 24, 0x33);

// Wraps each payload in an RTP packet built with rtpPacket's defaults, one packet per payload, in
// order.
std::vector<Bytes> packets(std::initializer_list<Bytes> payloads) {
  std::vector<Bytes> out;
  for (const Bytes& p : payloads) out.push_back(rtpPacket(p));
  return out;
}
// a is taken by value, so the caller's vector is left as it was.
std::vector<Bytes> concat(std::vector<Bytes> a, const std::vector<Bytes>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Splits unit into FU-A fragments of chunk bytes and keeps only the listed indices, in the order
// given, to model lost or repeated fragments. For idrBig with chunk 25 the cases use indices 0 to
// 3, 3 being the end fragment. at() throws on an index the split didn't produce.
std::vector<Bytes> fuPackets(const Bytes& unit, std::size_t chunk, std::initializer_list<int> pick) {
  std::vector<Bytes> frags = fuA(unit, chunk), out;
  for (int i : pick) out.push_back(rtpPacket(frags.at(static_cast<std::size_t>(i))));
  return out;
}

// Runs one depacketizer on channel 3 against real StreamBuffers; each run refills the single
// payload manager, passes one batch, and the test then drains what was stored.
class MediaDepacketizer : public ::testing::Test {
 protected:
  static constexpr int kCh = 3;
  MediaDepacketizer()
      : streams(stats), depack(streams, stats, RtpDepacketizer::Options{std::chrono::microseconds(0)}) {
    // Counts calls of the start-render hook so cases can check when it fires.
    depack.setStartRenderHook([this] { ++hookCalls; });
    // Let the reader past its session-start key-frame wait, so every stored
    // frame can be read back as it is.
    Bytes key = annexB({kSps});
    _STREAM_MGR d;
    d.length = static_cast<std::int32_t>(key.size());
    d.channel = kCh;
    streams.setVideoData(d, key.data());
    // The 64-byte sink holds the stored SPS, 4 start-code bytes plus 6.
    Bytes sink(64);
    streams.getVideoData(d, sink.data(), sink.size());
  }

  // The vector is outSize plus a 64-byte guard filled with 0xEE, but the depacketizer sees only
  // the first outSize bytes; guardIntact then proves nothing was written past them. Returns the
  // depacketizer's result.
  int run(const std::vector<Bytes>& pkts, std::size_t outSize = RtpDepacketizer::kAssemblyBufferSize) {
    test::fillQueue(mgr.current(), pkts);
    out.assign(outSize + kGuard, 0xEE);
    return depack.rtpPayloadTProc2(kCh, mgr.current().payload_buffer, mgr.current().payload_count,
                                   std::span<std::uint8_t>(out.data(), outSize));
  }
  // Reads every stored frame of the channel in order until getVideoData stops returning 0, taking
  // each frame's size from d.length; this also leaves the buffers empty for the next case.
  std::vector<Bytes> stored() {
    std::vector<Bytes> frames;
    Bytes dest(RtpDepacketizer::kAssemblyBufferSize);
    _STREAM_MGR d;
    d.channel = kCh;
    while (streams.getVideoData(d, dest.data(), dest.size()) == 0)
      frames.emplace_back(dest.begin(), dest.begin() + d.length);
    return frames;
  }
  bool guardIntact(std::size_t outSize) const {
    for (std::size_t i = outSize; i < out.size(); ++i)
      if (out[i] != 0xEE) return false;
    return true;
  }

  static constexpr std::size_t kGuard = 64;
  MediaStats stats;
  StreamBuffers streams;
  RtpDepacketizer depack;
  tPAYLOAD_MGR mgr;
  Bytes out;
  int hookCalls = 0;
};

// One batch and what it must leave: SPS flag before and after, result, stored frames,
// m_codec_type, hook calls, an optional log line, and the assembly size handed to the
// depacketizer.
struct Case {
  const char* name;
  std::vector<Bytes> pkts;
  bool spsBefore;
  int result;
  std::vector<Bytes> frames;
  bool spsAfter;
  int codecType;  // m_codec_type after the call
  int hookCalls;
  std::optional<std::string> logLine;
  std::size_t outSize = RtpDepacketizer::kAssemblyBufferSize;
};

TEST_F(MediaDepacketizer, BatchTable) {
  // Both units are long enough to split into several FU-A fragments at the chunk sizes used below.
  const Bytes idrBig = nal(5, 90, 0x44);
  const Bytes sliceBig = nal(1, 60, 0x55);
  // In the CSRC row the expected unit has four bytes ahead of csrcPayload: everything after the
  // first 12 bytes is taken as the unit.
  const Bytes csrcPayload = {0x9A, 0x9B};
  // In the rows below, only batches that complete a fragmented unit after an SPS set m_codec_type
  // to kCodecTypeH264Stream and fire the hook once; single-unit and STAP-A key frames leave it at
  // kCodecIdH264. Each broken fragment pattern and each size error stores nothing new and leaves
  // the SPS flag false. Size errors alone return -1, and frames stored before them stay.
  std::vector<Case> cases = {
      {"SPS, PPS, IDR FU-A start/middle/middle/end -> one frame",
       concat(packets({kSps, kPps}), fuPackets(idrBig, 25, {0, 1, 2, 3})),
       false,
       0,
       {annexB({kSps, kPps, idrBig})},
       true,
       kCodecTypeH264Stream,
       1,
       std::nullopt},
      {"SPS, PPS, single IDR -> one frame, m_codec_type untouched",
       packets({kSps, kPps, kIdr}),
       false,
       0,
       {annexB({kSps, kPps, kIdr})},
       true,
       kCodecIdH264,
       0,
       std::nullopt},
      {"two single slices -> two frames",
       packets({kSlice1, kSlice2}),
       true,
       0,
       {annexB({kSlice1}), annexB({kSlice2})},
       true,
       kCodecIdH264,
       0,
       std::nullopt},
      {"slices pass without an SPS",
       packets({kSlice1}),
       false,
       0,
       {annexB({kSlice1})},
       false,
       kCodecIdH264,
       0,
       std::nullopt},
      {"two fragmented slices -> only the first",
       concat(concat(packets({kSps, kPps}), fuPackets(idrBig, 50, {0, 1})), fuPackets(sliceBig, 40, {0, 1})),
       false,
       0,
       {annexB({kSps, kPps, idrBig})},
       true,
       kCodecTypeH264Stream,
       1,
       std::nullopt},
      {"FU-A while m_find_sps is 0 -> nothing",
       fuPackets(idrBig, 25, {0, 1, 2, 3}),
       false,
       0,
       {},
       false,
       kCodecIdH264,
       0,
       std::nullopt},
      {"FU-A start, middle, start -> nothing, resync",
       concat(packets({kSps}), concat(fuPackets(idrBig, 25, {0, 1}), fuPackets(idrBig, 25, {0}))),
       false,
       0,
       {},
       false,
       kCodecIdH264,
       0,
       std::nullopt},
      {"FU-A start, start -> nothing, resync",
       concat(packets({kSps}), concat(fuPackets(idrBig, 25, {0}), fuPackets(idrBig, 25, {0}))),
       false,
       0,
       {},
       false,
       kCodecIdH264,
       0,
       std::nullopt},
      {"FU-A without end fragment -> nothing, resync",
       concat(packets({kSps}), fuPackets(idrBig, 25, {0, 1, 2})),
       false,
       0,
       {},
       false,
       kCodecIdH264,
       0,
       std::nullopt},
      {"FU-A end without start -> nothing, resync",
       fuPackets(idrBig, 25, {3}),
       true,
       0,
       {},
       false,
       kCodecIdH264,
       0,
       std::nullopt},
      {"slice after an unended FU-A unit -> nothing, resync",
       concat(concat(packets({kSps}), fuPackets(idrBig, 25, {0})),
              concat(packets({kSlice1}), fuPackets(idrBig, 25, {3}))),
       false,
       0,
       {},
       false,
       kCodecIdH264,
       0,
       std::nullopt},
      {"FU-A packet without FU header -> nothing, resync",
       packets({Bytes{0x7C}}),
       true,
       0,
       {},
       false,
       kCodecIdH264,
       0,
       std::nullopt},
      {"STAP-A SPS+PPS then single IDR",
       packets({stapA({kSps, kPps}), kIdr}),
       false,
       0,
       {annexB({kSps, kPps, kIdr})},
       true,
       kCodecIdH264,
       0,
       std::string("...STAPA")},
      {"STAP-A first unit size 0 -> -1",
       packets({Bytes{0x78, 0x00, 0x00, 0x67, 0x42}}),
       true,
       -1,
       {},
       false,
       kCodecIdH264,
       0,
       std::string("payload size error: 0")},
      {"STAP-A unit running past the packet -> -1",
       packets({Bytes{0x78, 0x00, 0x09, 0x67, 0x42}}),
       true,
       -1,
       {},
       false,
       kCodecIdH264,
       0,
       std::string("payload size error: 9")},
      {"STAP-A size field cut off -> -1",
       packets({Bytes{0x78, 0x00, 0x02, 0x68, 0xCE, 0x00}}),
       true,
       -1,
       {},
       false,
       kCodecIdH264,
       0,
       std::string("payload size error: 0")},
      {"size error keeps frames stored before it",
       packets({kSlice1, Bytes{0x78, 0x00, 0x00}}),
       true,
       -1,
       {annexB({kSlice1})},
       false,
       kCodecIdH264,
       0,
       std::nullopt},
      {"CSRC packet read as a 12-byte header",
       {rtpPacket(csrcPayload, true, 7, 1, 0x65)},
       false,
       0,
       {annexB({Bytes{0x65, 0x65, 0x65, 0x65, 0x9A, 0x9B}})},
       false,
       kCodecIdH264,
       0,
       std::nullopt},
      {"PPS skipped before an SPS",
       packets({kPps, kSlice1}),
       false,
       0,
       {annexB({kSlice1})},
       false,
       kCodecIdH264,
       0,
       std::nullopt},
      {"packet shorter than 13 bytes skipped",
       concat(packets({kSps}), {Bytes(12, 0x80)}),
       false,
       0,
       {},
       true,
       kCodecIdH264,
       0,
       std::nullopt},
      {"short packet between units skipped",
       concat(concat(packets({kSps}), {Bytes(12, 0x80)}), packets({kIdr})),
       false,
       0,
       {annexB({kSps, kIdr})},
       true,
       kCodecIdH264,
       0,
       std::nullopt},
      {"frame larger than the assembly buffer dropped",
       packets({kSps, kPps, kIdr}),
       false,
       0,
       {},
       false,
       kCodecIdH264,
       0,
       std::nullopt,
       40},
      {"fragmented frame larger than the assembly buffer dropped",
       concat(packets({kSps}), fuPackets(idrBig, 25, {0, 1, 2, 3})),
       false,
       0,
       {},
       false,
       kCodecIdH264,
       0,
       std::nullopt,
       64},
  };
  // Each row starts from reset() with its own SPS flag, hook count and log capture, so no row
  // depends on the one before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LogCapture logs;
    depack.reset();
    depack.setFindSps(kCh, c.spsBefore);
    hookCalls = 0;
    EXPECT_EQ(run(c.pkts, c.outSize), c.result);
    EXPECT_EQ(stored(), c.frames);
    EXPECT_EQ(depack.findSps(kCh), c.spsAfter);
    EXPECT_EQ(depack.codecType(kCh), c.codecType);
    EXPECT_EQ(hookCalls, c.hookCalls);
    // Checked on every row, not only the oversize ones: no case may write past the size it was
    // given.
    EXPECT_TRUE(guardIntact(c.outSize));
    if (c.logLine) {
      EXPECT_TRUE(logs.contains(*c.logLine)) << *c.logLine;
    }
  }
}

// A DVR that loses the end fragment of an FU-A unit: the marker then comes
// with the next frame, so the broken unit and the frames after it arrive in
// one batch. Nothing of it is stored, and the channel stays dark, single
// slices included, until the next SPS.
TEST_F(MediaDepacketizer, UnendedFragmentedUnitDropsToTheNextKeyFrame) {
  const Bytes idrBig = nal(5, 90, 0x44);
  const Bytes sliceBig = nal(1, 60, 0x55);
  struct Step {
    const char* what;
    std::vector<Bytes> pkts;
    std::vector<Bytes> frames;
    bool awaitingSps;
  };
  // Each sequence starts with the SPS flag set. After a broken unit with no key frame behind it in
  // the batch, awaitingSps stays true and later single or fragmented slices are not stored until a
  // batch brings SPS, PPS and IDR. A key frame in the same batch, single or in STAP-A, is stored
  // at once.
  const std::vector<std::vector<Step>> sequences = {
      {{"key frame without its end fragment, then a P slice",
        concat(concat(packets({kSps, kPps}), fuPackets(idrBig, 25, {0, 1, 2})), packets({kSlice1})),
        {},
        true},
       {"single P slice held back", packets({kSlice2}), {}, true},
       {"fragmented P slice held back", fuPackets(sliceBig, 25, {0, 1, 2}), {}, true},
       {"next key frame", packets({kSps, kPps, kIdr}), {annexB({kSps, kPps, kIdr})}, false},
       {"P slice after it", packets({kSlice2}), {annexB({kSlice2})}, false}},
      {{"broken unit, then a key frame in the same batch",
        concat(concat(packets({kSps}), fuPackets(idrBig, 25, {0, 1})), packets({kSps, kPps, kIdr})),
        {annexB({kSps, kPps, kIdr})},
        false}},
      {{"broken unit, then a key frame in aggregation packets",
        concat(concat(packets({kSps}), fuPackets(idrBig, 25, {0})), packets({stapA({kSps, kPps}), kIdr})),
        {annexB({kSps, kPps, kIdr})},
        false}},
      {{"P frame whose FU-A unit lost its end, then the next P frame's start",
        concat(fuPackets(sliceBig, 25, {0, 1}), fuPackets(sliceBig, 25, {0, 1, 2})),
        {},
        true},
       {"single P slice held back", packets({kSlice1}), {}, true}},
  };
  for (const auto& sequence : sequences) {
    depack.reset();
    depack.setFindSps(kCh, true);
    const auto dropsBefore = stats.ch[kCh].network_drops.load();
    test::LogCapture logs;
    for (const Step& step : sequence) {
      SCOPED_TRACE(step.what);
      EXPECT_EQ(run(step.pkts), 0);
      EXPECT_EQ(stored(), step.frames);
      EXPECT_EQ(depack.awaitingSps(kCh), step.awaitingSps);
    }
    // However many batches follow, each sequence counts one network drop, for the broken unit
    // alone; held-back slices add none.
    EXPECT_EQ(stats.ch[kCh].network_drops.load(), dropsBefore + 1);
    EXPECT_TRUE(logs.contains("ch 3: frame dropped: FU-A unit without its end fragment"));
  }
}

// What the depacketizer drops while the channel waits for an SPS, and units a
// batch leaves without a slice, are counted apart from the network's losses.
TEST_F(MediaDepacketizer, UnitsDroppedWhileWaitingForAnSpsAreCounted) {
  // Three FU-A fragments count 3, a PPS and an SEI count 2, SPS plus PPS with no slice after them
  // count 1, and a whole key frame counts none.
  const struct {
    const char* name;
    std::vector<Bytes> pkts;
    std::uint64_t syncDrops;
  } cases[] = {
      {"FU-A batch before any SPS", fuPackets(kIdr, 16, {0, 1, 2}), 3},
      {"PPS and slice-less SEI before any SPS", packets({kPps, nal(6, 8, 0x44)}), 2},
      {"parameter sets with no slice after them", packets({kSps, kPps}), 1},
      {"a whole key frame", packets({kSps, kPps, kIdr}), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    depack.reset();
    // Both the depacketizer and the channel's counters are reset, so each row's counts start from
    // zero.
    stats.ch[kCh].reset();
    EXPECT_EQ(run(c.pkts), 0);
    EXPECT_EQ(stats.ch[kCh].sync_drops.load(), c.syncDrops);
    EXPECT_EQ(stats.ch[kCh].network_drops.load(), 0u);
  }
}

TEST_F(MediaDepacketizer, NullPacketStopsTheBatchAndResyncs) {
  test::fillQueue(mgr.current(), packets({kSlice1, kSlice2}));
  // With the second slot's payload nulled, the batch stops there: the first slice is already
  // stored, the second is not, the SPS flag is cleared, and the call still returns 0.
  mgr.current().payload_buffer[1].payload = nullptr;
  depack.setFindSps(kCh, true);
  out.assign(RtpDepacketizer::kAssemblyBufferSize, 0);
  EXPECT_EQ(depack.rtpPayloadTProc2(kCh, mgr.current().payload_buffer, 2, out), 0);
  EXPECT_EQ(stored(), std::vector<Bytes>{annexB({kSlice1})});
  EXPECT_FALSE(depack.findSps(kCh));
}

TEST_F(MediaDepacketizer, FrameFillingTheAssemblyBufferExactlyIsKeptOneByteMoreDropped) {
  // A key frame as one SPS and a fragmented IDR slice: 4 + 6 + 4 + 1 + body.
  const std::size_t room = RtpDepacketizer::kAssemblyBufferSize - (4 + kSps.size() + 4 + 1);
  for (std::size_t body : {room, room + 1}) {
    SCOPED_TRACE(body);
    const Bytes idr = nal(5, body, 0x5A);
    std::vector<Bytes> pkts = packets({kSps});
    for (const Bytes& f : fuA(idr, 65000)) pkts.push_back(rtpPacket(f));
    // This keeps the packet count under kMaxPacketsPerFrame, so the drop in the second round comes
    // from size alone.
    ASSERT_LT(pkts.size(), static_cast<std::size_t>(kMaxPacketsPerFrame));
    // The flag is cleared in each round, so a true flag afterwards shows that the kept frame's SPS
    // set it.
    depack.setFindSps(kCh, false);
    const auto dropsBefore = stats.ch[kCh].network_drops.load();
    EXPECT_EQ(run(pkts), 0);
    std::vector<Bytes> frames = stored();
    if (body == room) {
      ASSERT_EQ(frames.size(), 1u);
      EXPECT_EQ(frames[0].size(), RtpDepacketizer::kAssemblyBufferSize);
      EXPECT_EQ(frames[0], annexB({kSps, idr}));
      EXPECT_TRUE(depack.findSps(kCh));
    } else {
      EXPECT_TRUE(frames.empty());
      EXPECT_FALSE(depack.findSps(kCh));
      EXPECT_EQ(stats.ch[kCh].network_drops.load(), dropsBefore + 1);
    }
    EXPECT_TRUE(guardIntact(RtpDepacketizer::kAssemblyBufferSize));
  }
}

TEST_F(MediaDepacketizer, ReceiveStampTravelsWithTheStoredFrame) {
  test::fillQueue(mgr.current(), packets({kSlice1}));
  out.assign(RtpDepacketizer::kAssemblyBufferSize, 0);
  // The last argument is the receive stamp, 123456 µs, which getVideoData hands back with the
  // frame.
  ASSERT_EQ(depack.rtpPayloadTProc2(kCh, mgr.current().payload_buffer, 1, out, 123456), 0);
  Bytes dest(256);
  _STREAM_MGR d;
  d.channel = kCh;
  FrameTimes t;
  ASSERT_EQ(streams.getVideoData(d, dest.data(), dest.size(), &t), 0);
  EXPECT_EQ(t.received_us, 123456);
  EXPECT_GE(t.assembled_us, t.received_us);
  EXPECT_EQ(stats.ch[kCh].frames_assembled.load(), 1u);
}

TEST_F(MediaDepacketizer, ChannelOutsideRangeFails) {
  out.assign(64, 0);
  // With a count of 0 there is no packet to read, so the -1 comes from the channel number alone.
  EXPECT_EQ(depack.rtpPayloadTProc2(16, mgr.current().payload_buffer, 0, out), -1);
  EXPECT_EQ(depack.rtpPayloadTProc2(-1, mgr.current().payload_buffer, 0, out), -1);
}

TEST(MediaCodecType, Table) {
  struct Row {
    Bytes data;
    int result;
    int key;  // -1: left untouched
  } rows[] = {
      {{0, 0, 0, 1, 0x67}, 2, 1},  // SPS
      {{0, 0, 0, 1, 0x27}, 2, 1},  // SPS with nal_ref_idc 1
      {{0, 0, 0, 1, 0x06}, 2, 1},  // SEI
      {{0, 0, 0, 1, 0x65}, 2, 0},  // IDR slice is not what the reader waits for
      {{0, 0, 0, 1, 0x68}, 2, 0},  // PPS
      {{0, 0, 0, 1}, 2, 0},        // start code only
      {{0, 0, 1, 0x67}, -1, -1},   // 3-byte start code
      {{0, 0, 0}, -1, -1},        {{}, -1, -1},
  };
  // getCodecType returns 2 only for data starting with a four-byte start code and -1 otherwise.
  // key is written only on 2: 1 for SPS and SEI, 0 for the rest, including a start code with
  // nothing after it.
  for (const Row& r : rows) {
    // 0x7F is a value no row expects, so it shows whether key was written.
    std::uint8_t key = 0x7F;
    EXPECT_EQ(getCodecType(ByteView(r.data.data(), r.data.size()), &key), r.result);
    EXPECT_EQ(key, r.key < 0 ? 0x7F : r.key);
  }
}

TEST(MediaPayloadQueue, BlocksAreMadeOnceAndReleasedAtReset) {
  tPAYLOAD_QUEUE q;
  Bytes a(100, 1), b(kPayloadBlockSize, 2), tooBig(kPayloadBlockSize + 1, 3);
  // The first put allocates the slot's block; a later put to the same slot reuses it, as the
  // pointer check shows.
  ASSERT_TRUE(q.putPacket(0, ByteView(a.data(), a.size())));
  std::uint8_t* block = q.payload_buffer[0].payload;
  ASSERT_NE(block, nullptr);
  ASSERT_TRUE(q.putPacket(0, ByteView(b.data(), b.size())));
  EXPECT_EQ(q.payload_buffer[0].payload, block);
  EXPECT_EQ(q.payload_buffer[0].size, kPayloadBlockSize);
  // kPayloadBlockSize bytes fit exactly; one byte more is refused and leaves the slot without a
  // block.
  EXPECT_FALSE(q.putPacket(1, ByteView(tooBig.data(), tooBig.size())));
  EXPECT_EQ(q.payload_buffer[1].payload, nullptr);
  // Slot indices below 0 or at kPayloadQueueSlots are refused.
  EXPECT_FALSE(q.putPacket(kPayloadQueueSlots, ByteView(a.data(), a.size())));
  EXPECT_FALSE(q.putPacket(-1, ByteView(a.data(), a.size())));
  // reset() gives the blocks back: the pointer is null and the size 0 again.
  q.reset();
  EXPECT_EQ(q.payload_buffer[0].payload, nullptr);
  EXPECT_EQ(q.payload_buffer[0].size, 0u);
}

}  // namespace
}  // namespace vyx
