/*
 * Walks the start-code-delimited NAL units of one access unit. next() moves pos_ from one start
 * code to the next, wellFormed() walks a copy, and toLengthPrefixed() checks first and then
 * rewrites each start code in place.
 */
#include "record/annex_b_units.h"

#include <cstring>

namespace vyx {
namespace {
constexpr std::size_t kStartCodeSize = 4;
bool startCodeAt(ByteView v, std::size_t off) {
  return v.has(off, kStartCodeSize) && v.be32(off) == 1;
}
}  // namespace

std::size_t AnnexBUnits::findStartCode(std::size_t from) const {
  // A start code ends in the first 01 byte preceded by three zero bytes.
  const std::uint8_t* d = au_.data();
  // Starting at from+3 keeps at-3 at or after `from`, so the three bytes read before a found 01
  // are in bounds.
  for (std::size_t i = from + 3; i < au_.size();) {
    const void* one = std::memchr(d + i, 0x01, au_.size() - i);
    if (!one) break;
    const std::size_t at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(one) - d);
    // A 01 without three zeros before it is unit data; the search goes on just past it.
    if (d[at - 1] == 0 && d[at - 2] == 0 && d[at - 3] == 0) return at - 3;
    i = at + 1;
  }
  return au_.size();
}

bool AnnexBUnits::next(NalUnit& unit) {
  if (!startCodeAt(au_, pos_)) return false;
  const std::size_t begin = pos_ + kStartCodeSize;
  // The unit runs to the next start code, or to the end of the access unit.
  const std::size_t end = findStartCode(begin);
  unit.offset = begin;
  unit.size = end - begin;
  unit.type = au_.u8(begin) & 0x1F;
  pos_ = end;
  return true;
}

bool AnnexBUnits::wellFormed() const {
  AnnexBUnits walk(au_);
  NalUnit u;
  bool any = false;
  while (walk.next(u)) {
    if (u.size == 0) return false;
    any = true;
  }
  return any && walk.pos_ == au_.size();
}

bool AnnexBUnits::toLengthPrefixed(std::uint8_t* au, std::size_t size) {
  AnnexBUnits walk(ByteView(au, size));
  if (!walk.wellFormed()) return false;
  NalUnit u;
  while (walk.next(u)) {
    // Units longer than 4 GiB cannot occur: frames are at most 768 KiB.
    putBe32(au + u.offset - kStartCodeSize, static_cast<std::uint32_t>(u.size));
  }
  return true;
}

}  // namespace vyx
