// Draws a channel label ("CH-7") into a 32-bit picture with FreeType:
// Liberation Sans Bold, anti-aliased, in one colour. Glyph coverage bitmaps
// are rendered once per label size and kept (a few sizes, least recently
// used dropped), so drawing the same label again allocates nothing.
//
// Threads: an instance is used by one thread at a time (the render step
// holds its own lock around it). The FreeType library object is per instance.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace vyx {

// Liberation Sans Bold (Debian fonts-liberation2) stands in for Arial Bold.
inline constexpr const char* kLabelFontPath = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";

class LabelPainter {
 public:
  static constexpr int kBaseSize = 14;  // label size on screen, in view pixels
  static constexpr int kMargin = 4;     // from the left and the top edge

  explicit LabelPainter(const char* fontPath = kLabelFontPath);
  ~LabelPainter();
  LabelPainter(const LabelPainter&) = delete;
  LabelPainter& operator=(const LabelPainter&) = delete;

  bool ok() const { return face_ != nullptr; }

  // Label size in picture pixels: ratio = pictureWidth / frameWidth; the size
  // is trunc(14 x ratio) when ratio >= 1, else 14, so the label shows at
  // about 14 pixels on screen. A pane with no width counts as ratio < 1, and
  // the size never exceeds the picture's height (a label larger than the
  // picture shows nothing more and would cost a huge glyph bitmap).
  static int labelSize(int pictureWidth, int pictureHeight, double frameWidth);

  // Draws `text` (characters "CH-0123456789") at x = 4 with the em box's top
  // 4 pixels below the top edge (baseline at 4 + size), in colour 0xRRGGBB,
  // over pixels laid out as 0xffRRGGBB words. Clipped to the picture.
  void draw(std::uint8_t* bits, int width, int height, int stride, const char* text, int size,
            std::uint32_t rgb);

  // The pixels draw() with the same text and size may change: columns
  // [0, right) and rows [0, bottom) of a width x height picture (0 x 0 with
  // no font). The render step keeps them to take a label off again.
  struct Extent {
    int right = 0, bottom = 0;
  };
  Extent extent(int width, int height, const char* text, int size);

 private:
  struct Glyph {
    bool loaded = false;
    int left = 0, top = 0, width = 0, rows = 0;
    long advance = 0;  // 26.6 fixed point
    std::vector<std::uint8_t> coverage;
  };
  static constexpr const char* kCharset = "CH-0123456789";
  static constexpr int kCharCount = 13;
  struct SizeCache {
    int size = 0;
    std::uint64_t lastUse = 0;
    std::array<Glyph, kCharCount> glyphs;
  };
  static constexpr int kCachedSizes = 4;

  SizeCache& cacheFor(int size);
  const Glyph* glyph(SizeCache& cache, char c);

  void* library_ = nullptr;  // FT_Library
  void* face_ = nullptr;     // FT_Face
  int faceSize_ = 0;         // pixel size the face is set to
  std::array<SizeCache, kCachedSizes> caches_;
  std::uint64_t useClock_ = 0;
};

}  // namespace vyx
