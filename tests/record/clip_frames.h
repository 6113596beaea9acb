// Real H.264 access units for the recording tests: the simulator's test
// pattern encoded with libx264 (an IDR with its SPS and PPS every `fps`
// frames), in the depacketizer's start-code form. Encoded once per format
// and process.
#pragma once
#include <cstdint>
#include <vector>

#include "common/byte_order.h"

namespace vyx::test {

struct ClipAu {
  std::vector<std::uint8_t> bytes;
  bool key = false;
  ByteView view() const { return ByteView(bytes.data(), bytes.size()); }
};

// Frame i shows frame index i in its code strip.
const std::vector<ClipAu>& clipAus(int channel, int width, int height, int fps, int frames);

}  // namespace vyx::test
