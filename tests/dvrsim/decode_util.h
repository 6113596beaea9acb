// Decodes an encoded clip with libavcodec's H.264 decoder and converts every
// picture with libswscale, as a client does, for the pattern reader tests.
#pragma once
#include <cstdint>
#include <vector>

#include "clip.h"
#include "test_pattern.h"

namespace vyx::dvrsim::test {

struct Picture {
  int width = 0, height = 0, stride = 0;
  std::vector<std::uint8_t> pixels;
};

// One way of looking at the decoded pictures: a layout and a size (0 × 0:
// the clip's own size).
struct View {
  testpattern::PixelLayout layout;
  int width = 0, height = 0;
};

// Pictures of the clip in decoding order, once per view. Empty on a decoder failure.
std::vector<std::vector<Picture>> decodeClip(const Clip& clip, const std::vector<View>& views);

}  // namespace vyx::dvrsim::test
