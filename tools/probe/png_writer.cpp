/*
 * Encodes a Picture as an 8-bit RGB PNG in memory and writes it to a file. encodePng turns each
 * row into a scanline with filter 0 and compresses all of them with zlib into one IDAT chunk. It
 * wraps that between the signature, IHDR and IEND, each chunk built by appendChunk with its
 * CRC-32. writePng adds only the file output and its error reporting.
 */
#include "png_writer.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/byte_order.h"

namespace vyx::probe {
namespace {

void appendBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  std::uint8_t b[4];
  putBe32(b, v);
  out.insert(out.end(), b, b + 4);
}

// Length, type, data, CRC-32 of type and data (PNG chunk layout).
void appendChunk(std::vector<std::uint8_t>& out, const char type[4], const std::uint8_t* data,
                 std::size_t size) {
  appendBe32(out, static_cast<std::uint32_t>(size));
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  if (size) out.insert(out.end(), data, data + size);
  // The CRC covers the type and the data but not the length, so it starts at typeAt.
  const uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(4 + size));
  appendBe32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::vector<std::uint8_t> encodePng(const Picture& picture) {
  const int w = picture.width, h = picture.height;
  // The stride must hold w 4-byte pixels; a shorter stride, a missing buffer or a zero size gives
  // an empty result.
  if (!picture.bits || w <= 0 || h <= 0 || picture.stride < w * 4) return {};

  // Rows of a filter byte (0, none) and R, G, B.
  const std::size_t rowBytes = 1 + static_cast<std::size_t>(w) * 3;
  std::vector<std::uint8_t> raw(rowBytes * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* src = picture.bits + static_cast<std::ptrdiff_t>(y) * picture.stride;
    std::uint8_t* dst = raw.data() + rowBytes * static_cast<std::size_t>(y);
    *dst++ = 0;
    for (int x = 0; x < w; ++x, src += 4) {
      std::uint32_t px;
      std::memcpy(&px, src, 4);
      *dst++ = static_cast<std::uint8_t>(px >> 16);
      *dst++ = static_cast<std::uint8_t>(px >> 8);
      *dst++ = static_cast<std::uint8_t>(px);
    }
  }
  // compressBound gives room for the worst case; compress2 then lowers packedSize to the bytes it
  // used, and only that many go into IDAT. Level 6 is zlib's default trade-off.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return {};

  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<std::uint8_t> png(kSignature, kSignature + 8);
  std::uint8_t ihdr[13];
  putBe32(ihdr, static_cast<std::uint32_t>(w));
  putBe32(ihdr + 4, static_cast<std::uint32_t>(h));
  ihdr[8] = 8;   // bit depth
  ihdr[9] = 2;   // colour type: truecolour
  ihdr[10] = 0;  // compression: deflate
  ihdr[11] = 0;  // filter method 0
  ihdr[12] = 0;  // no interlace
  appendChunk(png, "IHDR", ihdr, sizeof ihdr);
  appendChunk(png, "IDAT", packed.data(), packedSize);
  appendChunk(png, "IEND", nullptr, 0);
  return png;
}

bool writePng(const std::string& path, const Picture& picture) {
  const std::vector<std::uint8_t> png = encodePng(picture);
  if (png.empty()) {
    // encodePng sets no errno, so EINVAL is set here for callers that report errno.
    errno = EINVAL;
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // fclose is checked too, since buffered data that fails to flush shows up only there.
  const bool closed = std::fclose(f) == 0;
  return written && closed;
}

}  // namespace vyx::probe
