/*
 * Checks the little- and big-endian encoders and decoders against layouts written out by hand, and
 * that a ByteView only reads inside its bytes: a field running past the end, or whose offset would
 * overflow, reads as zero.
 */
#include <gtest/gtest.h>

#include <array>

#include "common/byte_order.h"

namespace vyx {
namespace {

TEST(ByteOrder, EncodersMatchTheWireLayout) {
  std::array<std::uint8_t, 4> b{};
  putLe32(b.data(), 12345678u);  // 0x00BC614E
  EXPECT_EQ(b, (std::array<std::uint8_t, 4>{0x4E, 0x61, 0xBC, 0x00}));
  putBe32(b.data(), 0xD0E1F2A3u);
  EXPECT_EQ(b, (std::array<std::uint8_t, 4>{0xD0, 0xE1, 0xF2, 0xA3}));
  putLe16(b.data(), 0x1234);
  EXPECT_EQ(getLe16(b.data()), 0x1234);
  putBe16(b.data(), 0x1234);
  EXPECT_EQ(b[0], 0x12);
  EXPECT_EQ(getBe16(b.data()), 0x1234);
}

TEST(ByteOrder, ViewReadsZeroOutsideItsBytes) {
  const std::uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0xFF};
  ByteView v(bytes, sizeof bytes);
  EXPECT_EQ(v.le32(0), 0x04030201u);
  // Reads bytes 1 to 4 most significant first, so the final 0xFF lands in the low byte.
  EXPECT_EQ(v.be32(1), 0x020304FFu);
  EXPECT_EQ(v.s8(4), -1);
  EXPECT_EQ(v.le32(2), 0u) << "a field running past the end reads as 0";
  EXPECT_EQ(v.le16(4), 0u);
  EXPECT_EQ(v.u8(5), 0u);
  // SIZE_MAX - 1 plus a four-byte field wraps to a small number, which would pass a naive end
  // check.
  EXPECT_EQ(v.le32(SIZE_MAX - 1), 0u) << "offset arithmetic must not wrap";
  EXPECT_FALSE(v.has(5, 1));
  EXPECT_TRUE(v.has(5, 0));

  std::uint8_t out[4];
  // Only bytes 3 and 4 exist, so the last two bytes of out come back zero-filled.
  v.copy(3, out, sizeof out);
  EXPECT_EQ(out[0], 0x04);
  EXPECT_EQ(out[1], 0xFF);
  EXPECT_EQ(out[2], 0x00);
  EXPECT_EQ(out[3], 0x00);
}

}  // namespace
}  // namespace vyx
