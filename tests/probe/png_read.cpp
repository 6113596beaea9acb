/*
 * Decodes with libpng's simplified API: readPng reads the header from memory, asks for 8-bit RGB,
 * sizes the buffer with PNG_IMAGE_SIZE and then decodes; readPngFile loads a whole file into
 * memory and hands it to readPng.
 */
#include "png_read.h"

#include <png.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace vyx::probe::test {

bool readPng(const std::vector<std::uint8_t>& file, int& w, int& h, std::vector<std::uint8_t>& rgb) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  // On a bad header, w, h and rgb are left unchanged.
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return false;
  image.format = PNG_FORMAT_RGB;
  rgb.resize(PNG_IMAGE_SIZE(image));
  w = static_cast<int>(image.width);
  h = static_cast<int>(image.height);
  // A row stride of 0 means tightly packed rows of width times three bytes.
  const bool ok = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

bool readPngFile(const std::string& path, int& w, int& h, std::vector<std::uint8_t>& rgb) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  return readPng(file, w, h, rgb);
}

}  // namespace vyx::probe::test
