/*
 * Renders the glyphs of a short fixed character set with FreeType and blends them in one colour
 * into a 4-byte-per-pixel picture. Each glyph's coverage is rendered once per pixel size into one
 * of a few size caches, picked least recently used by cacheFor. extent and draw walk the text with
 * the same pen arithmetic, so extent's box covers every pixel draw can touch. Without a face, ok()
 * is false and both return at once.
 */
#include "media/label_painter.h"

#include <ft2build.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include FT_FREETYPE_H

namespace vyx {

LabelPainter::LabelPainter(const char* fontPath) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) {
    VYX_LOG(Media, "label font: FreeType could not start");
    return;
  }
  // Stored before the face loads, so the destructor frees the library even when the face fails and
  // ok() stays false.
  library_ = lib;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, fontPath, 0, &face) != 0) {
    VYX_LOG(Media, "label font not found: %s", fontPath);
    return;
  }
  face_ = face;
}

LabelPainter::~LabelPainter() {
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
  if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

int LabelPainter::labelSize(int pictureWidth, int pictureHeight, double frameWidth) {
  // A zero, negative, NaN or infinite pane width gives the base size. Example: a 1920 x 1080
  // picture in a 640-wide pane gives ratio 3 and size 42, below the limit of 1080.
  if (!(frameWidth > 0) || !std::isfinite(frameWidth)) return kBaseSize;
  const double ratio = pictureWidth / frameWidth;
  if (ratio < 1) return kBaseSize;
  const double limit = pictureHeight > kBaseSize ? pictureHeight : kBaseSize;
  const double size = std::trunc(kBaseSize * ratio);
  return static_cast<int>(size < limit ? size : limit);
}

LabelPainter::SizeCache& LabelPainter::cacheFor(int size) {
  SizeCache* oldest = &caches_[0];
  for (SizeCache& c : caches_) {
    if (c.size == size) {
      c.lastUse = ++useClock_;
      return c;
    }
    // Caches start at lastUse 0, so an unused slot is taken before any used one; on a tie the
    // first slot wins.
    if (c.lastUse < oldest->lastUse) oldest = &c;
  }
  oldest->size = size;
  oldest->lastUse = ++useClock_;
  // Only the loaded flags are reset; each coverage vector keeps its storage for the new size.
  for (Glyph& g : oldest->glyphs) g.loaded = false;
  return *oldest;
}

const LabelPainter::Glyph* LabelPainter::glyph(SizeCache& cache, char c) {
  const char* at = std::strchr(kCharset, c);
  // strchr also matches the terminating zero, so '\0' is turned away here; a glyph's slot is its
  // position in kCharset.
  if (!at || c == '\0') return nullptr;
  Glyph& g = cache.glyphs[static_cast<std::size_t>(at - kCharset)];
  if (g.loaded) return &g;
  FT_Face face = static_cast<FT_Face>(face_);
  // All caches share one face, so its pixel size is set again only when this cache's size differs
  // from the last one set.
  if (faceSize_ != cache.size) {
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(cache.size)) != 0) return nullptr;
    faceSize_ = cache.size;
  }
  if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER) != 0) return nullptr;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = static_cast<int>(bm.width);
  g.rows = static_cast<int>(bm.rows);
  g.advance = slot->advance.x;
  g.coverage.assign(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.rows), 0);
  const int pitch = std::abs(bm.pitch);
  // Rows are copied tightly packed, width bytes each, which drops the bitmap's pitch padding.
  for (int y = 0; y < g.rows; ++y)
    std::memcpy(g.coverage.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(g.width),
                bm.buffer + static_cast<std::ptrdiff_t>(y) * pitch, static_cast<std::size_t>(g.width));
  g.loaded = true;
  return &g;
}

LabelPainter::Extent LabelPainter::extent(int width, int height, const char* text, int size) {
  Extent e;
  if (!ok() || size <= 0) return e;
  SizeCache& cache = cacheFor(size);
  const int baseline = kMargin + size;
  long pen = static_cast<long>(kMargin) * 64;
  for (const char* p = text; *p; ++p) {
    const Glyph* g = glyph(cache, *p);
    if (!g) continue;
    // pen is in 26.6 fixed point, and adding 32 before the shift rounds to the nearest pixel: 276
    // becomes 4 and 288 becomes 5.
    const int x1 = static_cast<int>((pen + 32) >> 6) + g->left + g->width;
    const int y1 = baseline - g->top + g->rows;
    if (x1 > e.right) e.right = x1;
    if (y1 > e.bottom) e.bottom = y1;
    pen += g->advance;
  }
  e.right = std::clamp(e.right, 0, width);
  e.bottom = std::clamp(e.bottom, 0, height);
  return e;
}

void LabelPainter::draw(std::uint8_t* bits, int width, int height, int stride, const char* text, int size,
                        std::uint32_t rgb) {
  if (!ok() || !bits || size <= 0) return;
  SizeCache& cache = cacheFor(size);
  const int src[3] = {static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                      static_cast<int>((rgb >> 16) & 0xFF)};  // B, G, R as stored
  const int baseline = kMargin + size;
  long pen = static_cast<long>(kMargin) * 64;
  for (const char* p = text; *p; ++p) {
    const Glyph* g = glyph(cache, *p);
    if (!g) continue;
    const int x0 = static_cast<int>((pen + 32) >> 6) + g->left;
    const int y0 = baseline - g->top;
    for (int gy = 0; gy < g->rows; ++gy) {
      const int y = y0 + gy;
      if (y < 0 || y >= height) continue;
      std::uint8_t* row = bits + static_cast<std::ptrdiff_t>(y) * stride;
      const std::uint8_t* cov =
          g->coverage.data() + static_cast<std::size_t>(gy) * static_cast<std::size_t>(g->width);
      for (int gx = 0; gx < g->width; ++gx) {
        const int x = x0 + gx;
        const int a = cov[gx];
        if (a == 0 || x < 0 || x >= width) continue;
        std::uint8_t* px = row + x * 4;
        for (int c = 0; c < 3; ++c)
          px[c] = static_cast<std::uint8_t>((src[c] * a + px[c] * (255 - a) + 127) / 255);
      }
    }
    pen += g->advance;
  }
}

}  // namespace vyx
