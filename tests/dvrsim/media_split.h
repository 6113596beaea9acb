// What a client takes from the interleaved frames of one connection: the
// H.264 access units of channel 0 (rebuilt from single NAL unit and FU-A
// packets, cut at the marker bit) and the RTCP sender reports of channel 1,
// in arrival order, so a test can tell which report preceded which picture.
#pragma once
#include <cstdint>
#include <vector>

#include "clip.h"
#include "raw_client.h"

namespace vyx::dvrsim::test {

struct SenderReportTime {
  std::uint32_t ntpSeconds = 0;
  std::uint32_t ntpFraction = 0;
  std::size_t beforeUnit = 0;  // index of the access unit that came next
};

struct SplitMedia {
  std::vector<ClipFrame> units;  // complete access units; key = holds an IDR slice
  std::vector<SenderReportTime> reports;
};

SplitMedia splitMedia(const std::vector<Frame>& frames);

}  // namespace vyx::dvrsim::test
