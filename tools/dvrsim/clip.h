// An encoded test clip of one channel: the H.264 access units of the
// looping test pattern, each split into its NAL units (without start codes).
// Immutable once built; shared read-only between connections.
#pragma once
#include <cstdint>
#include <vector>

namespace vyx::dvrsim {

struct ClipFrame {
  bool key = false;                             // IDR access unit, led by its SPS and PPS
  std::vector<std::vector<std::uint8_t>> nals;  // in decoding order
};

struct Clip {
  int channel = 0;
  int width = 0;
  int height = 0;
  int fps = 0;
  std::vector<ClipFrame> frames;  // frame index = position in this list
};

}  // namespace vyx::dvrsim
