// A minimal PNG writer for the probe's snapshots: 8-bit RGB, no interlace,
// filter 0 on every row, one IDAT chunk compressed with zlib.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "media/channel_view.h"

namespace vyx::probe {

// The PNG file of a picture laid out as Picture describes it (0xffRRGGBB
// words). Empty when the picture has no pixels or compression failed.
std::vector<std::uint8_t> encodePng(const Picture& picture);

// Writes encodePng(picture) to path; false (with errno set by the failing
// call, or EINVAL for an empty picture) when it could not.
bool writePng(const std::string& path, const Picture& picture);

}  // namespace vyx::probe
