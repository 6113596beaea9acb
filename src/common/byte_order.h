// Explicit byte-order helpers for fixed wire layouts. Encoders write into a
// caller-owned buffer at a checked offset; decoders read through ByteView,
// which never reads past the bytes it was given: a field that lies outside
// them reads as 0.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace vyx {

inline void putLe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void putLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void putBe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}
inline void putBe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * (3 - i)));
}
inline std::uint16_t getLe16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t getLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint16_t getBe16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::uint32_t getBe32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

// Bounds-checked reader over bytes that came from outside. Every accessor
// takes an absolute offset; a field that does not lie wholly inside the view
// reads as 0 (and has() tells whether it did).
class ByteView {
 public:
  ByteView() = default;
  ByteView(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  explicit ByteView(std::span<const std::uint8_t> s) : data_(s.data()), size_(s.size()) {}

  std::size_t size() const { return size_; }
  const std::uint8_t* data() const { return data_; }
  bool has(std::size_t offset, std::size_t width) const {
    return offset <= size_ && width <= size_ - offset;
  }
  std::uint8_t u8(std::size_t off) const { return has(off, 1) ? data_[off] : 0; }
  std::int8_t s8(std::size_t off) const { return static_cast<std::int8_t>(u8(off)); }
  std::uint16_t le16(std::size_t off) const { return has(off, 2) ? getLe16(data_ + off) : 0; }
  std::uint32_t le32(std::size_t off) const { return has(off, 4) ? getLe32(data_ + off) : 0; }
  std::int32_t sle32(std::size_t off) const { return static_cast<std::int32_t>(le32(off)); }
  std::uint16_t be16(std::size_t off) const { return has(off, 2) ? getBe16(data_ + off) : 0; }
  std::uint32_t be32(std::size_t off) const { return has(off, 4) ? getBe32(data_ + off) : 0; }
  // Copies up to n bytes from off into out; bytes outside the view become 0.
  void copy(std::size_t off, std::uint8_t* out, std::size_t n) const {
    std::memset(out, 0, n);
    if (off >= size_) return;
    std::size_t avail = size_ - off;
    std::memcpy(out, data_ + off, n < avail ? n : avail);
  }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace vyx
