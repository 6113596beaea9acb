// The clip cache: encode once, read back on a warm start, re-encode a damaged file.
#include "clip_cache.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "sim_fixture.h"

namespace vyx::dvrsim {
namespace {

namespace fs = std::filesystem;

TEST(DvrSimClipCache, WarmStartReadsTheFileAndADamagedFileIsEncodedAgain) {
  const std::string dir = test::cacheDir() + "/cache-test";
  // The checks below expect 45 frames from this format, with key frames at 0 and 30.
  const ClipFormat format{352, 240, 30, 45};
  ClipCache cold(dir, format);
  auto first = cold.get(6);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->frames.size(), 45u);
  EXPECT_TRUE(first->frames[0].key);
  EXPECT_TRUE(first->frames[30].key);
  // Every key frame leads with its SPS and PPS.
  for (const auto& f : first->frames)
    if (f.key) {
      ASSERT_GE(f.nals.size(), 3u);
      // The low five bits of an H.264 NAL header are its type: 7 is an SPS, 8 a PPS, 5 an IDR
      // slice.
      EXPECT_EQ(f.nals[0][0] & 0x1f, 7);
      EXPECT_EQ(f.nals[1][0] & 0x1f, 8);
      EXPECT_EQ(f.nals[2][0] & 0x1f, 5);
    }
  const std::string file = cold.fileName(6);
  ASSERT_TRUE(fs::exists(file));
  const auto size = fs::file_size(file);
  const auto written = fs::last_write_time(file);

  ClipCache warm(dir, format);
  auto second = warm.get(6);
  ASSERT_TRUE(second);
  // An unchanged write time shows that the file was read and not written again.
  EXPECT_EQ(fs::last_write_time(file), written) << "a warm start must not encode again";
  ASSERT_EQ(second->frames.size(), first->frames.size());
  for (std::size_t i = 0; i < first->frames.size(); ++i) {
    EXPECT_EQ(second->frames[i].key, first->frames[i].key);
    EXPECT_EQ(second->frames[i].nals, first->frames[i].nals);
  }
  // A second get returns the very same clip pointer, not a fresh read.
  EXPECT_EQ(warm.get(6), second) << "kept in memory";

  // Halving the file leaves it truncated, so a reader must refuse it; the matching size afterwards
  // shows it was encoded and written again.
  fs::resize_file(file, size / 2);
  ClipCache damaged(dir, format);
  auto third = damaged.get(6);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->frames.size(), 45u);
  EXPECT_EQ(fs::file_size(file), size);

  // Another format never reads this file.
  ClipCache other(dir, {352, 240, 30, 30});
  EXPECT_NE(other.fileName(6), file);
  // The file is whole, yet reading it under a different format gives nothing.
  EXPECT_EQ(ClipCache::readFile(file, {352, 240, 30, 30}, 6), nullptr);
}

}  // namespace
}  // namespace vyx::dvrsim
