// The recorder's bounded frame queue: order and contents through the ring's
// wrap, and the drop policy (newest dropped up to the next key frame that
// fits).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record/frame_queue.h"

namespace vyx {
namespace {

struct Item {
  std::string bytes;
  bool key;
};

bool push(FrameQueue& q, const std::string& s, bool key, std::int64_t t = 0) {
  return q.push(ByteView(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()), t, key);
}

std::vector<Item> popAll(FrameQueue& q) {
  std::vector<Item> out;
  FrameQueue::Frame f;
  while (q.front(f)) {
    out.push_back({std::string(reinterpret_cast<const char*>(f.data), f.size), f.key});
    q.pop();
  }
  return out;
}

TEST(RecordFrameQueue, KeepsOrderAndBytesThroughTheWrap) {
  FrameQueue q(100);
  std::vector<std::string> expected;
  // Frames of 1..37 bytes, two in, one out, so the ring wraps many times
  // with frames of every size at every offset.
  int next = 0, taken = 0;
  for (int round = 0; round < 200; ++round) {
    for (int k = 0; k < 2; ++k) {
      std::string s(static_cast<std::size_t>(next % 37 + 1), static_cast<char>('a' + next % 26));
      s[0] = static_cast<char>(next & 0x7F);
      if (push(q, s, true, next)) expected.push_back(s);
      ++next;
    }
    FrameQueue::Frame f;
    if (q.front(f)) {
      ASSERT_LT(static_cast<std::size_t>(taken), expected.size());
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data), f.size), expected[static_cast<std::size_t>(taken)]);
      ++taken;
      q.pop();
    }
  }
  for (const Item& i : popAll(q)) EXPECT_EQ(i.bytes, expected[static_cast<std::size_t>(taken++)]);
  EXPECT_EQ(static_cast<std::size_t>(taken), expected.size());
  EXPECT_GT(q.drops(), 0u) << "the ring filled up on the way";
}

TEST(RecordFrameQueue, DropsNewestUpToTheNextKeyFrame) {
  FrameQueue q(100);
  EXPECT_TRUE(push(q, std::string(40, 'K'), true));
  EXPECT_TRUE(push(q, std::string(40, 'p'), false));
  EXPECT_FALSE(push(q, std::string(40, 'q'), false));  // does not fit
  EXPECT_FALSE(push(q, std::string(5, 'r'), false));   // fits, but refers to a lost frame
  EXPECT_FALSE(push(q, std::string(30, 'L'), true));   // a key frame that does not fit either
  EXPECT_FALSE(push(q, std::string(5, 's'), false));
  EXPECT_TRUE(push(q, std::string(10, 'M'), true));    // the next key frame that fits
  EXPECT_TRUE(push(q, std::string(5, 't'), false));
  EXPECT_EQ(q.drops(), 4u);
  EXPECT_EQ(q.queuedBytes(), 95u);
  std::string order;
  for (const Item& i : popAll(q)) order += i.bytes.substr(0, 1) + (i.key ? "*" : "");
  EXPECT_EQ(order, "K*pM*t");
  EXPECT_EQ(q.queuedBytes(), 0u);
}

TEST(RecordFrameQueue, LimitsOfSlotsAndSize) {
  FrameQueue q(100, 2);
  EXPECT_TRUE(push(q, "a", true));
  EXPECT_TRUE(push(q, "b", false));
  EXPECT_FALSE(push(q, "c", true)) << "no slot left";
  EXPECT_EQ(popAll(q).size(), 2u);
  EXPECT_FALSE(push(q, std::string(101, 'x'), true)) << "larger than the ring";
  EXPECT_FALSE(push(q, "", true)) << "empty";
  EXPECT_TRUE(push(q, std::string(100, 'y'), true)) << "exactly the ring, when empty";
  EXPECT_EQ(q.drops(), 3u);
}

}  // namespace
}  // namespace vyx
