// Stream buffers: frames in order, the key-frame wait, the overflow rules at
// their exact limits, frames too long for the reader, stamps that travel with
// frames, and the event-driven wait.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "media/stream_buffers.h"
#include "rtp_builder.h"

namespace vyx {
namespace {

using test::Bytes;
// Every test uses this channel; the out-of-range checks use kCh + 1 and 16.
constexpr int kCh = 5;

// Returns `len` bytes of `fill`, overwritten at the start by a 4-byte start code and `firstNal`. A
// length under 5 keeps only the leading head bytes: frame(3, 0x67) is {0, 0, 0}.
Bytes frame(std::size_t len, std::uint8_t firstNal, std::uint8_t fill = 0x42) {
  Bytes f(len, fill);
  const std::uint8_t head[5] = {0, 0, 0, 1, firstNal};
  for (std::size_t i = 0; i < 5 && i < len; ++i) f[i] = head[i];
  return f;
}
// keyFrame and pFrame differ only in that first NAL byte. The tests store keyFrame to end the
// reader's key-frame wait.
Bytes keyFrame(std::size_t len, std::uint8_t fill = 0x42) {
  return frame(len, 0x67, fill);
}
Bytes pFrame(std::size_t len, std::uint8_t fill = 0x42) {
  return frame(len, 0x41, fill);
}

class MediaStreamBuffer : public ::testing::Test {
 protected:
  // dest holds kMaxFrameSize bytes, so read() never takes the oversize path. stats is declared
  // before streams and is therefore built before streams(stats) uses it.
  MediaStreamBuffer() : streams(stats), dest(kMaxFrameSize) {}
  void store(const Bytes& f, FrameTimes t = {}) {
    _STREAM_MGR d;
    d.length = static_cast<std::int32_t>(f.size());
    d.channel = kCh;
    streams.setVideoData(d, f.data(), t);
  }
  // Returns getVideoData's result. Only on 0 are d.length bytes copied out, and the channel must
  // then come back unchanged.
  int read(Bytes* out = nullptr, FrameTimes* t = nullptr) {
    _STREAM_MGR d;
    d.channel = kCh;
    int r = streams.getVideoData(d, dest.data(), dest.size(), t);
    if (r == 0) {
      EXPECT_EQ(d.channel, kCh);
      if (out) out->assign(dest.begin(), dest.begin() + d.length);
    }
    return r;
  }
  StreamBuffer& buf() { return streams.channel(kCh); }

  MediaStats stats;
  StreamBuffers streams;
  Bytes dest;
};

TEST_F(MediaStreamBuffer, ReadBeforeAnyStoreIsEmpty) {
  EXPECT_FALSE(buf().hasStorage());
  EXPECT_EQ(read(), -1);
  EXPECT_TRUE(buf().waitingForKeyFrame());
}

TEST_F(MediaStreamBuffer, FramesComeOutInOrderWithTheirLengths) {
  const Bytes a = keyFrame(100, 1), b = pFrame(7, 2), c = pFrame(3000, 3);
  store(a);
  store(b);
  store(c);
  // Each record costs kStreamRecordHead bytes of header on top of its payload.
  EXPECT_EQ(buf().bytesInUse(), 3 * kStreamRecordHead + 100 + 7 + 3000);
  Bytes got;
  ASSERT_EQ(read(&got), 0);
  EXPECT_EQ(got, a);
  ASSERT_EQ(read(&got), 0);
  EXPECT_EQ(got, b);
  ASSERT_EQ(read(&got), 0);
  EXPECT_EQ(got, c);
  EXPECT_EQ(read(), -1);
  EXPECT_EQ(buf().bytesInUse(), 0u);
}

TEST_F(MediaStreamBuffer, ReaderWaitsForAKeyFrame) {
  struct Row {
    const char* name;
    Bytes f;
    int result;
  };
  // All rows share one buffer, so state carries from row to row. The four -1 rows are dropped
  // while the reader waits; that is where the keyframe_wait_drops count of 4 comes from.
  const Row rows[] = {
      {"P slice while waiting", pFrame(50), -1},
      {"SPS behind a 3-byte start code", Bytes{0, 0, 1, 0x67, 1, 2}, -1},
      {"no start code at all", Bytes{0x67, 0x42, 0, 0x1E}, -1},
      {"IDR slice first is not enough", frame(50, 0x65), -1},
      {"SEI first", frame(50, 0x06), 0},
      {"P slice after the key frame", pFrame(50), 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    store(r.f);
    EXPECT_EQ(read(), r.result);
    EXPECT_EQ(buf().bytesInUse(), 0u) << "frame consumed either way";
  }
  EXPECT_FALSE(buf().waitingForKeyFrame());
  EXPECT_EQ(stats.ch[kCh].keyframe_wait_drops.load(), 4u);
}

TEST_F(MediaStreamBuffer, FillOfExactlyTheThresholdKeepsEverythingOneByteMoreDropsAll) {
  const std::size_t firstLen = 400000;
  // Sizes the second frame so that two headers and both payloads come to exactly
  // kStreamResetThreshold. With extra 1 the fill is one byte over.
  const std::size_t secondLen = kStreamResetThreshold - 2 * kStreamRecordHead - firstLen;
  for (std::size_t extra : {0u, 1u}) {
    SCOPED_TRACE(extra);
    // Each pass must start from an empty buffer.
    buf().reset();
    store(keyFrame(firstLen));
    store(pFrame(secondLen + extra));
    if (extra == 0) {
      EXPECT_EQ(buf().bytesInUse(), kStreamResetThreshold);
      EXPECT_EQ(read(), 0);
      Bytes got;
      EXPECT_EQ(read(&got), 0);
      EXPECT_EQ(got.size(), secondLen);
    } else {
      EXPECT_EQ(buf().bytesInUse(), 0u);
      EXPECT_TRUE(buf().waitingForKeyFrame());
      // The count of 2 covers both the frame already stored and the one that overflowed.
      EXPECT_EQ(stats.ch[kCh].overflow_drops.load(), 2u);
      store(pFrame(10));
      EXPECT_EQ(read(), -1) << "after an overflow the reader waits for a key frame";
    }
  }
}

TEST_F(MediaStreamBuffer, RecordThatDoesNotFitTheStorageDropsAllWithoutStoring) {
  store(keyFrame(700000));
  store(pFrame(400000));  // 700,016 + 400,016 > 1,048,832
  EXPECT_EQ(buf().bytesInUse(), 0u);
  EXPECT_TRUE(buf().waitingForKeyFrame());
  EXPECT_EQ(stats.ch[kCh].overflow_drops.load(), 2u);
  store(keyFrame(10));
  EXPECT_EQ(read(), 0);
}

TEST_F(MediaStreamBuffer, FrameLongerThanTheReadersBufferIsDroppedNotCopiedPast) {
  store(keyFrame(600));
  store(keyFrame(100, 7));
  // The buffer has 16 guard bytes past the 500 bytes given as capacity, so any copy past the limit
  // would change a 0xEE byte.
  Bytes small(500 + 16, 0xEE);
  _STREAM_MGR d;
  d.channel = kCh;
  // The 600-byte frame does not fit into 500 bytes: it is dropped and counted, and nothing is
  // copied.
  EXPECT_EQ(streams.getVideoData(d, small.data(), 500), -1);
  for (std::size_t i = 0; i < small.size(); ++i) ASSERT_EQ(small[i], 0xEE) << i;
  EXPECT_EQ(stats.ch[kCh].oversize_reads.load(), 1u);
  EXPECT_EQ(streams.getVideoData(d, small.data(), 500), 0) << "the next frame is delivered";
  EXPECT_EQ(d.length, 100);
}

TEST_F(MediaStreamBuffer, StampsTravelWithTheirFramesAcrossResets) {
  // Gives each frame distinct stamps (received v, assembled v + 1) so the test can tell which
  // frame a stamp belongs to.
  auto stamp = [](std::int64_t v) {
    FrameTimes t;
    t.received_us = v;
    t.assembled_us = v + 1;
    return t;
  };
  store(keyFrame(20), stamp(100));
  store(pFrame(20), stamp(200));
  FrameTimes t;
  ASSERT_EQ(read(nullptr, &t), 0);
  EXPECT_EQ(t.received_us, 100);
  EXPECT_EQ(t.assembled_us, 101);
  // An overflow drops the frame stamped 200 with the rest.
  store(pFrame(kStreamResetThreshold), stamp(300));
  // A payload of the whole threshold plus its header overflows, dropping both the frame stamped
  // 200 and the one stamped 300. The next read therefore carries 400.
  store(keyFrame(20), stamp(400));
  ASSERT_EQ(read(nullptr, &t), 0);
  EXPECT_EQ(t.received_us, 400);
}

TEST_F(MediaStreamBuffer, ChannelsAreSeparateAndOutOfRangeIsRejected) {
  store(keyFrame(30));
  _STREAM_MGR d;
  d.channel = kCh + 1;
  EXPECT_EQ(streams.getVideoData(d, dest.data(), dest.size()), -1);
  d.channel = 16;
  EXPECT_EQ(streams.getVideoData(d, dest.data(), dest.size()), -1);
  d.length = 4;
  // A store to channel 16 is ignored, and channel kCh's frame is still there to read.
  streams.setVideoData(d, dest.data());  // ignored, no crash
  EXPECT_EQ(read(), 0);
}

TEST_F(MediaStreamBuffer, ResetReleasesStorageAndWaitsForAKeyFrameAgain) {
  store(keyFrame(30));
  ASSERT_EQ(read(), 0);
  store(pFrame(30));
  streams.reset();
  EXPECT_FALSE(buf().hasStorage());
  EXPECT_TRUE(buf().waitingForKeyFrame());
  EXPECT_EQ(read(), -1);
}

TEST_F(MediaStreamBuffer, WaitingReaderWakesOnStoreAndOnStop) {
  using namespace std::chrono_literals;
  // The store arrives 20 ms in, so the wait has to block and then be woken by that store. The 3 s
  // bound shows it did not run out its 5 s timeout.
  std::thread writer([this] {
    std::this_thread::sleep_for(20ms);
    store(keyFrame(64));
  });
  _STREAM_MGR d;
  d.channel = kCh;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(streams.waitVideoData(d, dest.data(), dest.size(), nullptr, 5000ms, nullptr), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 3000ms);
  writer.join();

  CancelToken stop;
  // The stopper cancels and then wakes the buffer, so the waiter sees the cancel and returns -1
  // early.
  std::thread stopper([&] {
    std::this_thread::sleep_for(20ms);
    stop.cancel();
    buf().wake();
  });
  t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(streams.waitVideoData(d, dest.data(), dest.size(), nullptr, 5000ms, &stop), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 3000ms);
  stopper.join();

  t0 = std::chrono::steady_clock::now();
  // Clearing the cancel lets the third wait run to its 30 ms timeout. The 25 ms lower bound leaves
  // room for clock slack.
  stop.reset();
  EXPECT_EQ(streams.waitVideoData(d, dest.data(), dest.size(), nullptr, 30ms, &stop), -1);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 25ms) << "times out when nothing comes";
}

}  // namespace
}  // namespace vyx
