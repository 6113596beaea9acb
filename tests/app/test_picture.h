// The picture the window tests hand to a pane, as the render step would: 32
// bits a pixel in memory of its own, pixel (x, y) red x % 256, green y % 256
// and blue channel × 15, so a grab of the pane tells which picture point
// it shows where.
#pragma once
#include <QColor>
#include <cstdint>
#include <memory>
#include <vector>

#include "media/channel_view.h"

namespace vyx::test {

inline QRgb testPatternAt(int channel, int x, int y) {
  return qRgb(x % 256, y % 256, channel * 15);
}

inline PictureRef testPicture(int channel, int width = 256, int height = 192) {
  auto pixels = std::make_shared<std::vector<std::uint32_t>>(static_cast<std::size_t>(width * height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) (*pixels)[static_cast<std::size_t>(y * width + x)] = testPatternAt(channel, x, y);
  auto* p = new Picture;
  p->width = width;
  p->height = height;
  p->stride = width * 4;
  p->bits = reinterpret_cast<const std::uint8_t*>(pixels->data());
  return PictureRef(p, [pixels](const Picture* q) { delete q; });
}

}  // namespace vyx::test
