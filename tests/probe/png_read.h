// Decodes a PNG file image with libpng into packed RGB (the probe's tests
// read back the snapshots it writes).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vyx::probe::test {

bool readPng(const std::vector<std::uint8_t>& file, int& w, int& h, std::vector<std::uint8_t>& rgb);
// The same for a file on disk; false when it cannot be read.
bool readPngFile(const std::string& path, int& w, int& h, std::vector<std::uint8_t>& rgb);

}  // namespace vyx::probe::test
