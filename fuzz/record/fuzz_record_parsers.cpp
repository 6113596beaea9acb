// Feeds the recording core's readers of network bytes: the access unit
// walker (and the in-place change to MP4 lengths), the SPS reader, and the
// DVR frame clock driven by a sequence of sender reports and frames. Checks:
// units lie inside the access unit and cover it when it is well formed; the
// length layout has the same units; a size read from an SPS is in range; the
// clock never gives a time before 1970, whatever the fallback times.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/byte_order.h"
#include "record/annex_b_units.h"
#include "record/dvr_frame_clock.h"
#include "record/sps_reader.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void walkUnits(const std::uint8_t* data, std::size_t size) {
  const vyx::ByteView au(data, size);
  const bool wellFormed = vyx::AnnexBUnits(au).wellFormed();
  vyx::AnnexBUnits units(au);
  vyx::NalUnit u;
  std::size_t covered = 0;
  std::vector<std::size_t> sizes;
  while (units.next(u)) {
    check(u.offset >= 4 && u.offset <= size && u.size <= size - u.offset);
    covered += 4 + u.size;
    sizes.push_back(u.size);
    if (u.type == vyx::AnnexBUnits::kSps) {
      const auto info = vyx::SpsReader::read(vyx::ByteView(data + u.offset, u.size));
      check(!info || (info->width > 0 && info->width <= 16384 && info->height > 0 && info->height <= 32768));
    }
  }
  if (!wellFormed) return;
  check(covered == size);
  std::vector<std::uint8_t> copy(data, data + size);
  check(vyx::AnnexBUnits::toLengthPrefixed(copy.data(), copy.size()));
  std::size_t pos = 0;
  for (std::size_t s : sizes) {
    check(vyx::getBe32(copy.data() + pos) == s);
    pos += 4 + s;
  }
}

void driveClock(const std::uint8_t* data, std::size_t size) {
  vyx::DvrFrameClock clock;
  const vyx::ByteView v(data, size);
  for (std::size_t off = 0; off + 13 <= size; off += 13) {
    if (v.u8(off) & 1) {
      clock.onSenderReport(v.be32(off + 1), v.be32(off + 5), v.be32(off + 9));
    } else {
      const auto fallback = static_cast<std::int64_t>(v.be32(off + 1)) << (v.u8(off + 5) % 40);
      const auto t = clock.frameTime(v.be32(off + 9), v.u8(off) & 2 ? -fallback : fallback);
      check(!t || *t >= 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {
    walkUnits(data + 1, size - 1);
    vyx::SpsReader::read(vyx::ByteView(data + 1, size - 1));
  } else {
    driveClock(data + 1, size - 1);
  }
  return 0;
}
