// Framing of a channel's byte stream and the receive buffer's limits.
#include "session/stream_unit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "session/channel_receive_buffer.h"

namespace vyx {
namespace {

ByteView view(const std::string& s) {
  return ByteView(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

TEST(LiveStreamUnit, FindsTheNextUnitStart) {
  using Kind = StreamUnitStart::Kind;
  struct Case {
    std::string bytes;
    Kind kind;
    std::size_t offset;
  };
  const std::vector<Case> cases = {
      {std::string("$\x00\x00\x10", 4), Kind::Interleaved, 0},
      {std::string("xyz$\x01\x00\x04", 7), Kind::Interleaved, 3},
      {"RTSP/1.0 200 OK\r\n", Kind::Reply, 0},
      {"abcRTSP/1.0", Kind::Reply, 3},
      // "$" with a channel byte above 3 starts nothing; "R" without "TSP" neither.
      {std::string("$\x07RTxRTSP", 9), Kind::Reply, 5},
      {"Rxyz", Kind::None, 4},
      // A tail that may still become a unit start is kept.
      {"garbageRT", Kind::None, 7},
      {"garbage$", Kind::None, 7},
      {"RTS", Kind::None, 0},
      {"", Kind::None, 0},
  };
  for (const Case& c : cases) {
    const StreamUnitStart s = findStreamUnit(view(c.bytes));
    EXPECT_EQ(s.kind, c.kind) << c.bytes;
    EXPECT_EQ(s.offset, c.offset) << c.bytes;
  }
}

TEST(LiveStreamUnit, InterleavedHeadTellsWhetherTheFrameIsHeld) {
  const std::string whole(
      "$\x01\x00\x03"
      "abc",
      7);
  InterleavedFrame f = readInterleavedHead(view(whole));
  EXPECT_EQ(f.channel, 1);
  EXPECT_EQ(f.length, 3u);
  EXPECT_TRUE(f.complete);
  EXPECT_FALSE(readInterleavedHead(view(whole.substr(0, 6))).complete);
  EXPECT_FALSE(readInterleavedHead(view(whole.substr(0, 3))).complete);
  // The largest frame: 65,535 bytes of payload.
  const std::string big = std::string("$\x00\xFF\xFF", 4) + std::string(65535, 'x');
  f = readInterleavedHead(view(big));
  EXPECT_EQ(f.length, 65535u);
  EXPECT_TRUE(f.complete);
}

class LiveReceiveBuffer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    fcntl(fds_[0], F_SETFL, fcntl(fds_[0], F_GETFL) | O_NONBLOCK);
    fcntl(fds_[1], F_SETFL, fcntl(fds_[1], F_GETFL) | O_NONBLOCK);
  }
  void TearDown() override {
    if (fds_[0] >= 0) close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  // Writes as much of n bytes of `fill` as the socket takes.
  std::size_t feed(std::size_t n, char fill) {
    std::string chunk(n, fill);
    const ssize_t w = write(fds_[1], chunk.data(), chunk.size());
    return w > 0 ? static_cast<std::size_t>(w) : 0;
  }
  int fds_[2] = {-1, -1};
};

TEST_F(LiveReceiveBuffer, ReceiveBufferFillsUpAndMovesHeldBytesDown) {
  ChannelReceiveBuffer buf;
  EXPECT_EQ(buf.receive(fds_[0]), ChannelReceiveBuffer::Receive::WouldBlock);
  // Never consumed: the buffer ends full, never written past.
  std::size_t fed = 0;
  while (buf.heldCount() < ChannelReceiveBuffer::kCapacity) {
    fed += feed(32768, static_cast<char>('a' + (fed / 32768) % 26));
    const auto r = buf.receive(fds_[0]);
    ASSERT_TRUE(r == ChannelReceiveBuffer::Receive::Bytes || r == ChannelReceiveBuffer::Receive::WouldBlock);
  }
  EXPECT_EQ(buf.heldCount(), ChannelReceiveBuffer::kCapacity);
  EXPECT_EQ(buf.receive(fds_[0]), ChannelReceiveBuffer::Receive::Full);

  // After most of it is consumed, the rest moves to the start and more fits.
  buf.consume(ChannelReceiveBuffer::kCapacity - 10);
  const std::uint8_t last = buf.held().u8(9);
  feed(1000, 'Z');
  while (buf.receive(fds_[0]) == ChannelReceiveBuffer::Receive::Bytes) {
  }
  EXPECT_GT(buf.heldCount(), 10u);
  EXPECT_EQ(buf.held().u8(9), last);
  close(fds_[1]);
  fds_[1] = -1;
  ChannelReceiveBuffer::Receive r;
  while ((r = buf.receive(fds_[0])) == ChannelReceiveBuffer::Receive::Bytes) {
  }
  EXPECT_EQ(r, ChannelReceiveBuffer::Receive::Closed);
}

}  // namespace
}  // namespace vyx
