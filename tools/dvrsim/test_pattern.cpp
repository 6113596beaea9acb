/*
 * Draws and reads back the test picture: the channel colour, a white square moving with the frame
 * index, and a strip of 32 black or white cells. The strip encodes sync nibbles, the channel, a
 * 12-bit frame index and a CRC-8. Drawing fills YUV 4:2:0 planes with BT.601 limited-range values.
 * Reading averages RGB over the middle of each cell, thresholds luma, and accepts the strip only
 * if both sync nibbles and the CRC match. Cell edges and sampling windows are fractions of the
 * picture size, so the same code works on scaled pictures. recordingFrameIndex() and
 * recordedTime() convert between a recording second and frame and that 12-bit index.
 */
#include "test_pattern.h"

#include <array>
#include <cstring>

namespace vyx::testpattern {
namespace {

constexpr int kCells = 32;
// These fill bits 0-3 and 28-31 of every strip; the reader rejects any strip where either nibble
// differs.
constexpr std::array<int, 4> kStartSync = {1, 1, 0, 1};
constexpr std::array<int, 4> kEndSync = {1, 0, 0, 1};

// Order and values are documented in docs/test-pattern.md.
constexpr std::array<Rgb, kChannelCount> kColours = {{
    {220, 30, 30},    // 0 red
    {30, 170, 50},    // 1 green
    {30, 60, 220},    // 2 blue
    {240, 220, 30},   // 3 yellow
    {210, 40, 200},   // 4 magenta
    {30, 210, 220},   // 5 cyan
    {250, 130, 10},   // 6 orange
    {110, 30, 170},   // 7 purple
    {20, 90, 30},     // 8 dark green
    {250, 160, 190},  // 9 pink
    {140, 80, 20},    // 10 brown
    {20, 20, 100},    // 11 navy
    {150, 240, 100},  // 12 lime
    {20, 120, 130},   // 13 teal
    {128, 128, 128},  // 14 grey
    {110, 10, 50},    // 15 maroon
}};

struct Yuv {
  std::uint8_t y, u, v;
};

// Rounds to the nearest integer after clamping to 0..255.
std::uint8_t clampByte(double v) {
  if (v < 0) return 0;
  if (v > 255) return 255;
  return static_cast<std::uint8_t>(v + 0.5);
}

// BT.601 limited range.
Yuv toYuv(Rgb c) {
  double r = c.r, g = c.g, b = c.b;
  // Worked value: white 255,255,255 gives 16+219, 128+0, 128+0, which is kWhite below.
  return {clampByte(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255),
          clampByte(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255),
          clampByte(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255)};
}

constexpr Yuv kWhite = {235, 128, 128};
constexpr Yuv kBlack = {16, 128, 128};

// Clips the rectangle to the picture. Chroma spans halve the start rounding down and the end
// rounding up, so odd edges still colour the chroma sample they touch: x 3..9 covers chroma
// columns 1..4.
void fillRect(const Yuv420Picture& p, Rect r, Yuv c) {
  int x0 = r.x < 0 ? 0 : r.x, y0 = r.y < 0 ? 0 : r.y;
  int x1 = r.x + r.w > p.width ? p.width : r.x + r.w;
  int y1 = r.y + r.h > p.height ? p.height : r.y + r.h;
  if (x0 >= x1 || y0 >= y1) return;
  for (int y = y0; y < y1; ++y) std::memset(p.y + y * p.yStride + x0, c.y, static_cast<std::size_t>(x1 - x0));
  int cx0 = x0 / 2, cx1 = (x1 + 1) / 2, cy0 = y0 / 2, cy1 = (y1 + 1) / 2;
  for (int y = cy0; y < cy1; ++y) {
    std::memset(p.u + y * p.uStride + cx0, c.u, static_cast<std::size_t>(cx1 - cx0));
    std::memset(p.v + y * p.vStride + cx0, c.v, static_cast<std::size_t>(cx1 - cx0));
  }
}

// CRC-8 with polynomial 0x07, initial value 0 and MSB first, over the two bytes in order.
std::uint8_t crc8(std::uint8_t a, std::uint8_t b) {
  std::uint8_t crc = 0;
  for (std::uint8_t byte : {a, b}) {
    crc ^= byte;
    for (int i = 0; i < 8; ++i) crc = static_cast<std::uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
  }
  return crc;
}

// Cells 0-3 hold start sync, 4-7 the channel MSB first, 8-19 the frame index, 20-27 the CRC of
// (channel<<4 | frame>>8, frame & 0xff), and 28-31 end sync. Callers keep channel within 4 bits
// and frame within 12.
std::array<int, kCells> encodeBits(int channel, int frameIndex) {
  std::array<int, kCells> bits{};
  for (int i = 0; i < 4; ++i) bits[i] = kStartSync[i];
  for (int i = 0; i < 4; ++i) bits[4 + i] = (channel >> (3 - i)) & 1;
  for (int i = 0; i < 12; ++i) bits[8 + i] = (frameIndex >> (11 - i)) & 1;
  std::uint8_t crc = crc8(static_cast<std::uint8_t>((channel << 4) | (frameIndex >> 8)),
                          static_cast<std::uint8_t>(frameIndex & 0xff));
  for (int i = 0; i < 8; ++i) bits[20 + i] = (crc >> (7 - i)) & 1;
  for (int i = 0; i < 4; ++i) bits[28 + i] = kEndSync[i];
  return bits;
}

// Cell i spans [i*w/32, (i+1)*w/32), so the cells tile the width without gaps; w = 100 gives edges
// 0, 3, 6.
int cellLeft(int w, int i) {
  return i * w / kCells;
}

struct Mean {
  long r = 0, g = 0, b = 0, n = 0;
  Rgb value() const {
    // An empty rectangle gives black.
    if (n == 0) return {};
    return {static_cast<std::uint8_t>(r / n), static_cast<std::uint8_t>(g / n),
            static_cast<std::uint8_t>(b / n)};
  }
};

// The sums of a rectangle, one loop per layout so that the compiler can
// unroll it: readers run this for every picture of every channel.
template <PixelLayout Layout>
Mean sumOf(const std::uint8_t* pixels, int stride, int x0, int x1, int y0, int y1) {
  // Rows are summed in 32-bit counters and added to the long totals after each row.
  std::uint32_t r = 0, g = 0, b = 0;  // per row: at most 2^24 pixels of 255
  Mean m;
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    r = g = b = 0;
    for (int x = x0; x < x1; ++x) {
      if constexpr (Layout == PixelLayout::Rgb24) {
        const std::uint8_t* p = row + 3 * x;
        r += p[0];
        g += p[1];
        b += p[2];
      } else {
        std::uint32_t v;
        // memcpy reads the word without alignment or aliasing trouble, and the shifts take R, G
        // and B from the native-endian value.
        std::memcpy(&v, row + 4 * x, 4);
        r += (v >> 16) & 0xff;
        g += (v >> 8) & 0xff;
        b += v & 0xff;
      }
    }
    m.r += r;
    m.g += g;
    m.b += b;
  }
  // n comes from the rectangle's size and is zero when it is empty, which value() maps to black.
  m.n = static_cast<long>(x1 > x0 ? x1 - x0 : 0) * (y1 > y0 ? y1 - y0 : 0);
  return m;
}

Mean meanOf(const std::uint8_t* pixels, int stride, PixelLayout layout, int x0, int x1, int y0, int y1) {
  return layout == PixelLayout::Rgb24 ? sumOf<PixelLayout::Rgb24>(pixels, stride, x0, x1, y0, y1)
                                      : sumOf<PixelLayout::Rgb32>(pixels, stride, x0, x1, y0, y1);
}

}  // namespace

Rgb channelColour(int channel) {
  // Out-of-range channels give the zero Rgb, black.
  if (channel < 0 || channel >= kChannelCount) return {};
  return kColours[static_cast<std::size_t>(channel)];
}

int nearestChannelColour(Rgb c, int maxDistance) {
  int best = -1;
  // The comparison is strict against the squared limit (2304 for 48), so a colour exactly
  // maxDistance away is not matched, and ties keep the lower index.
  long bestD = static_cast<long>(maxDistance) * maxDistance;
  for (int i = 0; i < kChannelCount; ++i) {
    Rgb t = kColours[static_cast<std::size_t>(i)];
    long dr = c.r - t.r, dg = c.g - t.g, db = c.b - t.b;
    long d = dr * dr + dg * dg + db * db;
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

Rect colourRegion(int w, int h) {
  // Covers the middle half of the width and rows h/5..2h/5; 704x480 gives x 176, y 96, 352 by 96.
  return {w / 4, h / 5, w * 3 / 4 - w / 4, h * 2 / 5 - h / 5};
}

Rect movingSquare(int w, int h, int frameIndex) {
  // The square's side and position are forced even to stay on chroma-sample boundaries. For
  // 704x480 the side is 80, and x runs from 0 at pos 0 to 624 at pos 59. The double modulo maps
  // negative frame indices into 0..59 as well.
  int side = (h / 6) & ~1;
  int pos = ((frameIndex % kSweepFrames) + kSweepFrames) % kSweepFrames;
  int x = ((w - side) * pos / (kSweepFrames - 1)) & ~1;
  int y = (h * 9 / 16 - side / 2) & ~1;
  return {x, y, side, side};
}

Rect codeStrip(int w, int h) {
  // The top is rounded down to even; h = 480 gives a strip from row 420, 60 rows high.
  int top = (h - h / 8) & ~1;
  return {0, top, w, h - top};
}

void drawPattern(const Yuv420Picture& p, int channel, int frameIndex) {
  // Nothing is drawn for missing planes or a non-positive size.
  if (!p.y || !p.u || !p.v || p.width <= 0 || p.height <= 0) return;
  fillRect(p, {0, 0, p.width, p.height}, toYuv(channelColour(channel)));
  fillRect(p, movingSquare(p.width, p.height, frameIndex), kWhite);
  drawCodeStrip(p, channel, frameIndex);
}

void drawCodeStrip(const Yuv420Picture& p, int channel, int frameIndex) {
  if (!p.y || !p.u || !p.v || p.width <= 0 || p.height <= 0) return;
  Rect strip = codeStrip(p.width, p.height);
  // Masking wraps out-of-range input instead of spilling into neighbouring fields: channel 17
  // draws 1 and frame 4096 draws 0.
  auto bits = encodeBits(channel & 15, frameIndex & kMaxFrameIndex);
  for (int i = 0; i < kCells; ++i) {
    int x0 = cellLeft(p.width, i), x1 = cellLeft(p.width, i + 1);
    fillRect(p, {x0, strip.y, x1 - x0, strip.h}, bits[static_cast<std::size_t>(i)] ? kWhite : kBlack);
  }
}

PatternReading readCodeStrip(const std::uint8_t* pixels, int w, int h, int stride, PixelLayout layout) {
  PatternReading out;
  int bpp = layout == PixelLayout::Rgb24 ? 3 : 4;
  // The stride must hold a full row, or nothing is read and ok stays false.
  if (!pixels || w < kMinWidth || h < kMinHeight || stride < w * bpp) return out;

  // Sample the middle half of every cell in both directions, placed by
  // fractions of the picture so that any scaling keeps it inside the cell:
  // the strip covers the bottom eighth, its middle half rows 29/32 to 31/32.
  int y0 = (h * 29 + 31) / 32, y1 = h * 31 / 32;
  // The window spans y0 rounded up to y1 rounded down: h = 480 samples rows 435..464. If it
  // collapses, one row is sampled.
  if (y1 <= y0) y1 = y0 + 1;
  std::array<int, kCells> bits{};
  for (int i = 0; i < kCells; ++i) {
    // This is the middle half of cell i, with the start rounded up and the end down; w = 704 gives
    // cell 0 columns 6..15. At w = 64 the window is empty, so the cell's centre column is used
    // instead.
    int x0 = ((4 * i + 1) * w + 4 * kCells - 1) / (4 * kCells), x1 = (4 * i + 3) * w / (4 * kCells);
    if (x1 <= x0) {
      x0 = (2 * i + 1) * w / (2 * kCells);
      x1 = x0 + 1;
    }
    Rgb c = meanOf(pixels, stride, layout, x0, x1, y0, y1).value();
    // Integer luma with weights summing to 256 (about 0.30, 0.59, 0.11); 128 splits black from
    // white halfway.
    int luma = (77 * c.r + 150 * c.g + 29 * c.b) >> 8;
    bits[static_cast<std::size_t>(i)] = luma >= 128 ? 1 : 0;
  }
  // On any sync mismatch the reading is returned with ok false and channel and frame at -1.
  for (int i = 0; i < 4; ++i)
    if (bits[static_cast<std::size_t>(i)] != kStartSync[static_cast<std::size_t>(i)] ||
        bits[static_cast<std::size_t>(28 + i)] != kEndSync[static_cast<std::size_t>(i)])
      return out;
  int channel = 0, frame = 0, crc = 0;
  for (int i = 0; i < 4; ++i) channel = (channel << 1) | bits[static_cast<std::size_t>(4 + i)];
  for (int i = 0; i < 12; ++i) frame = (frame << 1) | bits[static_cast<std::size_t>(8 + i)];
  for (int i = 0; i < 8; ++i) crc = (crc << 1) | bits[static_cast<std::size_t>(20 + i)];
  // The CRC is recomputed from the decoded fields exactly as encodeBits() computed it.
  if (crc !=
      crc8(static_cast<std::uint8_t>((channel << 4) | (frame >> 8)), static_cast<std::uint8_t>(frame & 0xff)))
    return out;
  out.ok = true;
  out.channel = channel;
  out.frameIndex = frame;
  return out;
}

PatternReading readPattern(const std::uint8_t* pixels, int w, int h, int stride, PixelLayout layout) {
  PatternReading out = readCodeStrip(pixels, w, h, stride, layout);
  int bpp = layout == PixelLayout::Rgb24 ? 3 : 4;
  // The colour is measured whenever the size check passes, even if the strip did not decode.
  if (!pixels || w < kMinWidth || h < kMinHeight || stride < w * bpp) return out;
  Rect region = colourRegion(w, h);
  out.colour =
      meanOf(pixels, stride, layout, region.x, region.x + region.w, region.y, region.y + region.h).value();
  out.colourChannel = nearestChannelColour(out.colour);
  return out;
}

int recordingFrameIndex(std::int64_t second, int frame, int fps) {
  if (fps < 1 || fps > kMaxRecordingFps || frame < 0 || frame >= fps) return -1;
  // The double modulo keeps seconds before 1970 within 0..59. Example: second 125, frame 3 at 30
  // fps gives 5*30+3 = 153.
  std::int64_t inLoop = ((second % kRecordingLoopSeconds) + kRecordingLoopSeconds) % kRecordingLoopSeconds;
  return static_cast<int>(inLoop) * fps + frame;
}

RecordedTime recordedTime(const PatternReading& reading, int fps, std::int64_t nearSecond) {
  RecordedTime out;
  // Only indices below 60*fps belong to a recording at this rate.
  if (!reading.ok || fps < 1 || fps > kMaxRecordingFps || reading.frameIndex < 0 ||
      reading.frameIndex >= kRecordingLoopSeconds * fps)
    return out;
  const std::int64_t inLoop = reading.frameIndex / fps;
  // The second congruent to inLoop nearest to nearSecond: nearSecond + d with
  // d in [-loop/2, loop/2).
  const std::int64_t loop = kRecordingLoopSeconds;
  // Example: nearSecond 1000 (40 within the loop) and inLoop 5 give d = 25, so the result is 1025.
  // inLoop 20 gives 40, which becomes -20, so the result is 980.
  std::int64_t d = ((inLoop - nearSecond) % loop + loop) % loop;
  if (d >= loop / 2) d -= loop;
  out.ok = true;
  out.second = nearSecond + d;
  // The remainder is the frame within that second, 0..fps-1.
  out.frame = reading.frameIndex % fps;
  return out;
}

}  // namespace vyx::testpattern
