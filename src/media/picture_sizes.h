// The twenty picture sizes the decoders convert and show, in lookup order.
// A decoded picture of any other size is decoded but never shown.
#pragma once
#include <array>

namespace vyx {

struct PictureSize {
  int width;
  int height;
};

inline constexpr std::array<PictureSize, 20> kSupportedSizes = {{
    {176, 120}, {320, 176},  {352, 240},  {352, 288},   {640, 352},  {640, 360},   {640, 480},
    {704, 240}, {704, 288},  {704, 480},  {704, 576},   {720, 576},  {720, 480},   {960, 480},
    {960, 576}, {1280, 704}, {1280, 720}, {1280, 1024}, {1920, 540}, {1920, 1080},
}};

// Index of width x height in kSupportedSizes, or -1.
constexpr int supportedSizeIndex(int width, int height) {
  for (int i = 0; i < static_cast<int>(kSupportedSizes.size()); ++i)
    if (kSupportedSizes[static_cast<std::size_t>(i)].width == width &&
        kSupportedSizes[static_cast<std::size_t>(i)].height == height)
      return i;
  return -1;
}

}  // namespace vyx
