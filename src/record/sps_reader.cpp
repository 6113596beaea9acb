/*
 * Parses an H.264 sequence parameter set far enough to get the cropped picture size. BitReader
 * copies the payload, without its emulation prevention bytes, into a fixed 512-byte array and
 * serves single bits, fixed-width fields and Exp-Golomb values from it. read() walks the fields in
 * order and skips the ones it does not need. It checks ok() and the sizes only after the cropping
 * fields are read, which works because a failed read returns 0 and leaves the reader failed.
 */
#include "record/sps_reader.h"

#include <array>

namespace vyx {
namespace {

// Everything up to the cropping fields lies well inside this many bytes of
// payload, even with scaling lists.
constexpr std::size_t kMaxRbsp = 512;
constexpr int kMaxMbs = 1024;  // 16,384 pixels a side: far beyond any DVR

// Bits of the unit's payload with the emulation prevention bytes removed
// (00 00 03 -> 00 00). Reads past the end fail and stay failed.
class BitReader {
 public:
  explicit BitReader(ByteView nal) {
    int zeros = 0;
    // Starts at 1 to skip the header byte; bytes past 512 are not copied, so any read beyond them
    // fails.
    for (std::size_t i = 1; i < nal.size() && size_ < rbsp_.size(); ++i) {
      const std::uint8_t b = nal.u8(i);
      // A 03 that follows two zero bytes is left out and the zero count restarts, so 00 00 03 00
      // yields 00 00 00.
      if (zeros >= 2 && b == 3) {
        zeros = 0;
        continue;
      }
      zeros = b == 0 ? zeros + 1 : 0;
      rbsp_[size_++] = b;
    }
  }
  bool ok() const { return ok_; }
  std::uint32_t bits(int n) {
    std::uint32_t v = 0;
    // Reads the most significant bit first.
    for (int i = 0; i < n; ++i) v = (v << 1) | bit();
    return v;
  }
  std::uint32_t bit() {
    if (pos_ >= size_ * 8) {
      ok_ = false;
      return 0;
    }
    const std::uint32_t b = (rbsp_[pos_ / 8] >> (7 - pos_ % 8)) & 1u;
    ++pos_;
    return b;
  }
  // Unsigned Exp-Golomb; values past 2^31 - 2 fail.
  std::uint32_t ue() {
    int zeros = 0;
    while (ok_ && bit() == 0)
      if (++zeros > 31) ok_ = false;
    if (!ok_) return 0;
    // The code is `zeros` leading 0 bits, a 1, then `zeros` more bits: "00111" gives 3 + 3 = 6.
    return (std::uint32_t{1} << zeros) - 1 + bits(zeros);
  }
  std::int32_t se() {
    const std::uint32_t k = ue();
    // Maps 1, 2, 3, 4 to 1, -1, 2, -2, and 0 stays 0.
    return (k & 1) ? static_cast<std::int32_t>((k + 1) / 2) : -static_cast<std::int32_t>(k / 2);
  }

 private:
  std::array<std::uint8_t, kMaxRbsp> rbsp_{};
  std::size_t size_ = 0;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

void skipScalingList(BitReader& r, int size) {
  int last = 8, next = 8;
  for (int j = 0; j < size && r.ok(); ++j) {
    // Each entry is a delta on the last one; once next reaches 0, no more deltas are read for this
    // list.
    if (next != 0) next = (last + r.se() + 256) % 256;
    last = next == 0 ? last : next;
  }
}

bool highProfile(int p) {
  switch (p) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128:
    case 138: case 139: case 134: case 135:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<SpsInfo> SpsReader::read(ByteView nal) {
  // At least four bytes are needed, for the header and the three bytes read below, and the low
  // five header bits must be type 7.
  if (nal.size() < 4 || (nal.u8(0) & 0x1F) != 7) return std::nullopt;
  SpsInfo info;
  info.profile = nal.u8(1);
  info.compatibility = nal.u8(2);
  info.level = nal.u8(3);
  BitReader r(nal);
  r.bits(24);  // profile, constraint flags, level
  r.ue();      // seq_parameter_set_id
  int chromaFormat = 1;
  bool separatePlanes = false;
  if (highProfile(info.profile)) {
    chromaFormat = static_cast<int>(r.ue());
    if (chromaFormat > 3) return std::nullopt;
    if (chromaFormat == 3) separatePlanes = r.bit() != 0;
    r.ue();   // bit_depth_luma_minus8
    r.ue();   // bit_depth_chroma_minus8
    r.bit();  // qpprime_y_zero_transform_bypass_flag
    if (r.bit()) {  // seq_scaling_matrix_present_flag
      // The first six lists are 4x4 (16 entries) and the rest 8x8 (64 entries); 4:4:4 has 12
      // lists, every other format 8.
      const int lists = chromaFormat == 3 ? 12 : 8;
      for (int i = 0; i < lists && r.ok(); ++i)
        if (r.bit()) skipScalingList(r, i < 6 ? 16 : 64);
    }
  }
  r.ue();  // log2_max_frame_num_minus4
  const std::uint32_t pocType = r.ue();
  if (pocType == 0) {
    r.ue();  // log2_max_pic_order_cnt_lsb_minus4
  } else if (pocType == 1) {
    r.bit();  // delta_pic_order_always_zero_flag
    r.se();   // offset_for_non_ref_pic
    r.se();   // offset_for_top_to_bottom_field
    const std::uint32_t cycle = r.ue();
    // Capping the count keeps the loop below short even when its reads have already failed.
    if (cycle > 255) return std::nullopt;
    for (std::uint32_t i = 0; i < cycle && r.ok(); ++i) r.se();
  } else if (pocType != 2) {
    return std::nullopt;
  }
  r.ue();   // max_num_ref_frames
  r.bit();  // gaps_in_frame_num_value_allowed_flag
  const std::uint32_t widthMbs = r.ue() + 1;
  const std::uint32_t heightMapUnits = r.ue() + 1;
  const bool frameMbsOnly = r.bit() != 0;
  if (!frameMbsOnly) r.bit();  // mb_adaptive_frame_field_flag
  r.bit();                     // direct_8x8_inference_flag
  std::uint32_t crop[4] = {0, 0, 0, 0};  // left, right, top, bottom
  if (r.bit())
    for (std::uint32_t& c : crop) c = r.ue();
  // Checked only here: each earlier failed read returned 0 and left ok() false.
  if (!r.ok() || widthMbs > kMaxMbs || heightMapUnits > kMaxMbs) return std::nullopt;
  for (std::uint32_t c : crop)
    if (c > kMaxMbs * 16) return std::nullopt;

  const int heightMbs = static_cast<int>(heightMapUnits) * (frameMbsOnly ? 1 : 2);
  const int arrayType = separatePlanes ? 0 : chromaFormat;
  // Crop offsets count chroma samples: 4:2:0 (arrayType 1) doubles both directions, 4:2:2 doubles
  // only the width, and field coding doubles the height once more.
  const int cropX = arrayType == 0 ? 1 : (arrayType == 3 ? 1 : 2);
  const int cropY = (arrayType == 1 ? 2 : 1) * (frameMbsOnly ? 1 : 2);
  const long width = static_cast<long>(widthMbs) * 16 - static_cast<long>(crop[0] + crop[1]) * cropX;
  // For 1080p, 68 map units x 16 = 1088 rows, and a bottom crop of 4 x 2 = 8 leaves a height of
  // 1080.
  const long height = static_cast<long>(heightMbs) * 16 - static_cast<long>(crop[2] + crop[3]) * cropY;
  if (width <= 0 || height <= 0) return std::nullopt;
  info.width = static_cast<int>(width);
  info.height = static_cast<int>(height);
  return info;
}

}  // namespace vyx
