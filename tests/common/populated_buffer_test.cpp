#include "common/populated_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace vyx {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLargeMapped = false;  // every buffer from the heap, where the sanitizer guards it
#else
constexpr bool kLargeMapped = true;
#endif

// Each size gives a buffer of exactly that many writable bytes on the
// promised alignment, from the heap or mapped on its own as the size asks.
TEST(CommonPopulatedBuffer, SizesAlignmentAndWhereItComesFrom) {
  struct Case {
    std::size_t bytes;
    bool mapped;
  };
  const Case cases[] = {
      {1, false},
      {PopulatedBuffer::kMappedFrom - 1, false},
      {PopulatedBuffer::kMappedFrom, kLargeMapped},
      {704 * 480 * 4 + 64, kLargeMapped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    PopulatedBuffer b(c.bytes);
    ASSERT_NE(b.data(), nullptr);
    EXPECT_EQ(b.size(), c.bytes);
    EXPECT_EQ(b.mapped(), c.mapped);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.data()) % PopulatedBuffer::kAlignment, 0u);
    std::memset(b.data(), 0xa5, c.bytes);
    EXPECT_EQ(b.data()[c.bytes - 1], 0xa5);
  }
  PopulatedBuffer none(0);
  EXPECT_EQ(none.data(), nullptr);
  EXPECT_EQ(none.size(), 0u);
}

// Ownership moves with the buffer, and a buffer replaced by assignment
// gives its memory back first (the sanitizers' leak check sees the rest).
TEST(CommonPopulatedBuffer, MovesOwnership) {
  PopulatedBuffer a(PopulatedBuffer::kMappedFrom * 2);
  std::uint8_t* bytes = a.data();
  ASSERT_NE(bytes, nullptr);
  bytes[0] = 7;
  PopulatedBuffer b(std::move(a));
  EXPECT_EQ(a.data(), nullptr);
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(b.data(), bytes);
  EXPECT_EQ(b.data()[0], 7);
  PopulatedBuffer c(100);
  c = std::move(b);
  EXPECT_EQ(c.data(), bytes);
  EXPECT_EQ(c.size(), PopulatedBuffer::kMappedFrom * 2);
  EXPECT_EQ(b.data(), nullptr);
  c = PopulatedBuffer();
  EXPECT_EQ(c.data(), nullptr);
}

}  // namespace
}  // namespace vyx
