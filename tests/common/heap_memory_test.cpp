#include "common/heap_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace vyx {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnAllocator = true;  // the sanitizer's allocator, which the C library cannot see
#else
constexpr bool kOwnAllocator = false;
#endif

// The heap figures follow what the program allocates and frees, for a large
// buffer (mapped on its own) and for many small blocks (from an arena).
TEST(CommonHeapUse, FollowsAllocationsLargeAndSmall) {
  if (kOwnAllocator) GTEST_SKIP() << "a sanitizer replaces the C library's allocator";
  struct Case {
    const char* what;
    std::size_t blockBytes;
    int blocks;
  };
  const Case cases[] = {{"one mapped buffer", 8u << 20, 1}, {"small arena blocks", 512, 8192}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t total = c.blockBytes * static_cast<std::size_t>(c.blocks);
    const HeapUse before = heapUse();
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < c.blocks; ++i) {
      blocks.emplace_back(new char[c.blockBytes]);
      std::memset(blocks.back().get(), i, c.blockBytes);
    }
    const HeapUse during = heapUse();
    EXPECT_GE(during.inUse, before.inUse + total);
    EXPECT_GE(during.held, during.inUse);
    blocks.clear();
    const HeapUse after = heapUse();
    EXPECT_LE(after.inUse + total, during.inUse);
  }
}

}  // namespace
}  // namespace vyx
