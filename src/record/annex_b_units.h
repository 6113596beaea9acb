// Walks the NAL units of one H.264 access unit in the depacketizer's
// start-code form: every unit behind the four bytes 00 00 00 01. Pure and
// bounds-checked; any thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/byte_order.h"

namespace vyx {

struct NalUnit {
  std::size_t offset = 0;  // of the NAL header byte
  std::size_t size = 0;    // header byte included, up to the next start code
  int type = 0;            // header & 0x1F
};

class AnnexBUnits {
 public:
  static constexpr int kIdr = 5, kSps = 7, kPps = 8;

  explicit AnnexBUnits(ByteView au) : au_(au) {}

  // False when the access unit does not begin with 00 00 00 01 or holds an
  // empty unit (two start codes in a row, or one at its very end).
  bool wellFormed() const;
  // The next unit, in order; false after the last one.
  bool next(NalUnit& unit);
  // Replaces every start code with the 32-bit big-endian length of the unit
  // behind it (the MP4 sample layout), in place. False, with nothing
  // changed, when the access unit is not well formed.
  static bool toLengthPrefixed(std::uint8_t* au, std::size_t size);

 private:
  // Offset of the next 00 00 00 01 at or after `from`, or the end.
  std::size_t findStartCode(std::size_t from) const;

  ByteView au_;
  std::size_t pos_ = 0;  // where the next start code is expected
};

}  // namespace vyx
