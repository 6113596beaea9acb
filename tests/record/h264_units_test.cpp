// Access units taken apart (start codes, units, the MP4 length layout) and
// the sequence parameter set read for the track: real encodes at several
// sizes, and hand-built sets for the syntax libx264's baseline never uses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clip_frames.h"
#include "record/annex_b_units.h"
#include "record/sps_reader.h"

namespace vyx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One access unit in start-code form, whether it should count as well formed, and the type and
// size of each unit the walk should yield, in order.
struct UnitsCase {
  const char* name;
  Bytes au;
  bool wellFormed;
  std::vector<int> types;
  std::vector<std::size_t> sizes;
};
void PrintTo(const UnitsCase& c, std::ostream* os) {
  *os << c.name;
}

class AccessUnit : public ::testing::TestWithParam<UnitsCase> {};

TEST_P(AccessUnit, SplitsIntoItsUnits) {
  const UnitsCase& c = GetParam();
  const ByteView v(c.au.data(), c.au.size());
  EXPECT_EQ(AnnexBUnits(v).wellFormed(), c.wellFormed);
  AnnexBUnits units(v);
  NalUnit u;
  std::vector<int> types;
  std::vector<std::size_t> sizes;
  // A unit's size leaves out its four-byte start code: in SpsPpsIdr the SPS 0x67 0xAA has size 2
  // and the IDR 0x65 1 2 has size 3.
  while (units.next(u)) {
    types.push_back(u.type);
    sizes.push_back(u.size);
  }
  EXPECT_EQ(types, c.types);
  EXPECT_EQ(sizes, c.sizes);
}

// Only the four-byte code 0 0 0 1 splits units, so trailing zeros and a three-byte 0 0 1 stay
// inside a unit as data. An empty unit or a code at the very end still yields a unit of size 0,
// but the access unit is then not well formed.
INSTANTIATE_TEST_SUITE_P(
    Record, AccessUnit,
    ::testing::Values(
        UnitsCase{"SpsPpsIdr", {0, 0, 0, 1, 0x67, 0xAA, 0, 0, 0, 1, 0x68, 0xBB, 0, 0, 0, 1, 0x65, 1, 2}, true,
                  {7, 8, 5}, {2, 2, 3}},
        UnitsCase{"UnitEndingInZeros", {0, 0, 0, 1, 0x41, 0x00, 0x00, 0, 0, 0, 1, 0x41, 7}, true, {1, 1}, {3, 2}},
        UnitsCase{"ThreeByteCodeIsData", {0, 0, 0, 1, 0x41, 0, 0, 1, 9}, true, {1}, {5}},
        UnitsCase{"NoLeadingStartCode", {0, 0, 1, 0x65, 1}, false, {}, {}},
        UnitsCase{"EmptyUnit", {0, 0, 0, 1, 0, 0, 0, 1, 0x65}, false, {0, 5}, {0, 1}},
        UnitsCase{"StartCodeAtTheEnd", {0, 0, 0, 1, 0x65, 0, 0, 0, 1}, false, {5, 0}, {1, 0}},
        UnitsCase{"Nothing", {}, false, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each four-byte start code is overwritten by the big-endian length of the unit after it, so the
// buffer keeps its size. Input without a leading four-byte code fails and is left as it was.
TEST(RecordAccessUnit, LengthPrefixedInPlace) {
  Bytes au = {0, 0, 0, 1, 0x67, 0xAA, 0, 0, 0, 1, 0x65, 0, 0};
  ASSERT_TRUE(AnnexBUnits::toLengthPrefixed(au.data(), au.size()));
  EXPECT_EQ(au, (Bytes{0, 0, 0, 2, 0x67, 0xAA, 0, 0, 0, 3, 0x65, 0, 0}));
  Bytes bad = {0, 0, 1, 0x65};
  EXPECT_FALSE(AnnexBUnits::toLengthPrefixed(bad.data(), bad.size()));
  EXPECT_EQ(bad, (Bytes{0, 0, 1, 0x65}));
}

// Gives an empty view when the access unit holds no SPS.
ByteView firstSps(const test::ClipAu& au) {
  AnnexBUnits units(au.view());
  NalUnit u;
  while (units.next(u))
    if (u.type == AnnexBUnits::kSps) return ByteView(au.bytes.data() + u.offset, u.size);
  return {};
}

TEST(RecordSps, PictureSizeOfRealEncodes) {
  // Sizes that are whole macroblocks and sizes the encoder crops.
  for (auto [w, h] : {std::pair{352, 240}, {1920, 1080}, {704, 480}, {202, 98}}) {
    const auto& aus = test::clipAus(1, w, h, 30, 1);
    ASSERT_FALSE(aus.empty());
    const auto info = SpsReader::read(firstSps(aus[0]));
    ASSERT_TRUE(info.has_value()) << w << "x" << h;
    EXPECT_EQ(info->width, w);
    EXPECT_EQ(info->height, h);
    EXPECT_EQ(info->profile, firstSps(aus[0]).u8(1));
  }
}

// Writes the bits of a sequence parameter set as H.264 7.3.2.1.1 lays them
// out, with emulation prevention.
class SpsBuilder {
 public:
  SpsBuilder& bits(std::uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) bits_.push_back((v >> i) & 1);
    return *this;
  }
  // Exp-Golomb code: len zeros, then v + 1 in len + 1 bits, where len is the index of the highest
  // set bit of v + 1. For v = 3, v + 1 = 4 = 100, so the bits are 00100.
  SpsBuilder& ue(std::uint32_t v) {
    int len = 0;
    while ((v + 1) >> (len + 1)) ++len;
    bits(0, len);
    return bits(v + 1, len + 1);
  }
  // Signed mapping: positive v becomes 2v - 1 and the rest become -2v, so 5 is coded as 9 and -3
  // as 6.
  SpsBuilder& se(std::int32_t v) { return ue(v > 0 ? 2 * v - 1 : -2 * v); }
  // The stop bit and zero padding fill the last byte. Bits pack most significant first, and the
  // 0x67 header byte is never escaped.
  Bytes nal() const {
    std::vector<int> b = bits_;
    b.push_back(1);  // rbsp stop bit
    while (b.size() % 8) b.push_back(0);
    Bytes rbsp;
    for (std::size_t i = 0; i < b.size(); i += 8) {
      int v = 0;
      for (int k = 0; k < 8; ++k) v = (v << 1) | b[i + k];
      rbsp.push_back(static_cast<std::uint8_t>(v));
    }
    Bytes out = {0x67};
    int zeros = 0;
    for (std::uint8_t x : rbsp) {
      // After two zero bytes, any byte from 0 to 3 gets an 0x03 before it, so 00 00 01 is written
      // as 00 00 03 01 and the reader must strip it.
      if (zeros >= 2 && x <= 3) {
        out.push_back(3);
        zeros = 0;
      }
      out.push_back(x);
      zeros = x == 0 ? zeros + 1 : 0;
    }
    return out;
  }

 private:
  std::vector<int> bits_;
};

struct SpsCase {
  const char* name;
  int profile;
  int chromaFormat;  // High profiles only
  bool scaling;
  int pocType;
  bool frameMbsOnly;
  int widthMbs, heightMapUnits;
  std::vector<int> crop;  // left right top bottom, empty = none
  int width, height;
};
void PrintTo(const SpsCase& c, std::ostream* os) {
  *os << c.name;
}

Bytes buildSps(const SpsCase& c) {
  SpsBuilder s;
  s.bits(static_cast<std::uint32_t>(c.profile), 8).bits(0, 8).bits(40, 8).ue(0);
  if (c.profile == 100 || c.profile == 122 || c.profile == 244) {
    s.ue(static_cast<std::uint32_t>(c.chromaFormat));
    if (c.chromaFormat == 3) s.bits(0, 1);
    // Luma and chroma bit depths of 8, no transform bypass, then the flag for a scaling matrix.
    s.ue(0).ue(0).bits(0, 1).bits(c.scaling ? 1 : 0, 1);
    if (c.scaling) {
      // 4:4:4 has twelve lists and other formats have eight. The first six are 4x4 lists with 16
      // entries; the rest are 8x8 lists with 64.
      for (int i = 0; i < (c.chromaFormat == 3 ? 12 : 8); ++i) {
        s.bits(1, 1);  // list present: deltas that walk the values around
        for (int j = 0; j < (i < 6 ? 16 : 64); ++j) s.se(j % 2 ? 5 : -3);
      }
    }
  }
  s.ue(0).ue(static_cast<std::uint32_t>(c.pocType));
  if (c.pocType == 0) s.ue(2);
  if (c.pocType == 1) {
    // pic_order_cnt_type 1: the delta flag 0, two offsets, a cycle of three reference frames, then
    // their three offsets.
    s.bits(0, 1).se(-2).se(1).ue(3).se(1).se(-1).se(2);
  }
  // One reference frame and no frame-number gaps, then the picture width in macroblocks and the
  // height in map units, each less one.
  s.ue(1).bits(0, 1).ue(static_cast<std::uint32_t>(c.widthMbs - 1)).ue(static_cast<std::uint32_t>(c.heightMapUnits - 1));
  s.bits(c.frameMbsOnly ? 1 : 0, 1);
  if (!c.frameMbsOnly) s.bits(1, 1);
  s.bits(1, 1).bits(c.crop.empty() ? 0 : 1, 1);
  for (int v : c.crop) s.ue(static_cast<std::uint32_t>(v));
  s.bits(0, 1);  // no VUI
  return s.nal();
}

class SpsSyntax : public ::testing::TestWithParam<SpsCase> {};

TEST_P(SpsSyntax, GivesTheCroppedPictureSize) {
  const SpsCase& c = GetParam();
  const Bytes nal = buildSps(c);
  const auto info = SpsReader::read(ByteView(nal.data(), nal.size()));
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->width, c.width);
  EXPECT_EQ(info->height, c.height);
  EXPECT_EQ(info->profile, c.profile);
  EXPECT_EQ(info->level, 40);
  // Cut anywhere before its last field, it gives nothing rather than a size.
  for (std::size_t n = 0; n + 1 < nal.size(); ++n)
    EXPECT_FALSE(SpsReader::read(ByteView(nal.data(), n)).has_value()) << "cut at " << n;
}

// Field coding doubles the height, and crop units grow with chroma subsampling. Baseline: 68 x 16
// = 1088, less 2 x 4 = 1080. Interlaced: 2 x 18 x 16 = 576, less 4 x 2 = 568. 4:4:4 and monochrome
// crop by single pixels, so 160 - 3 = 157.
INSTANTIATE_TEST_SUITE_P(
    Record, SpsSyntax,
    ::testing::Values(
        SpsCase{"Baseline1080p", 66, 1, false, 2, true, 120, 68, {0, 0, 0, 4}, 1920, 1080},
        SpsCase{"HighWithScalingLists", 100, 1, true, 0, true, 45, 30, {}, 720, 480},
        SpsCase{"High444CropsByOne", 244, 3, true, 0, true, 10, 10, {1, 2, 3, 4}, 157, 153},
        SpsCase{"Monochrome", 100, 0, false, 0, true, 10, 10, {1, 1, 1, 1}, 158, 158},
        SpsCase{"InterlacedMapUnits", 100, 1, false, 1, false, 45, 18, {0, 0, 0, 2}, 720, 568},
        SpsCase{"PocType1Cycle", 77, 1, false, 1, true, 22, 18, {}, 352, 288}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordSps, RefusesWhatItCannotUse) {
  // 0x68 is the header of a picture parameter set, not a sequence parameter set.
  const Bytes notSps = {0x68, 0x42, 0x00, 0x1E, 0xFF};
  EXPECT_FALSE(SpsReader::read(ByteView(notSps.data(), notSps.size())).has_value());
  SpsCase huge{"", 66, 1, false, 2, true, 2000, 10, {}, 0, 0};
  Bytes big = buildSps(huge);
  EXPECT_FALSE(SpsReader::read(ByteView(big.data(), big.size())).has_value()) << "32,000 pixels wide";
  // Two macroblocks make 32 pixels, and 8 + 8 crop units of 2 pixels remove all 32.
  SpsCase cropAll{"", 66, 1, false, 2, true, 2, 2, {8, 8, 0, 0}, 0, 0};
  Bytes empty = buildSps(cropAll);
  EXPECT_FALSE(SpsReader::read(ByteView(empty.data(), empty.size())).has_value()) << "cropped to nothing";
}

}  // namespace
}  // namespace vyx
