#include "media/output_picture.h"

#include <cstring>
#include <new>

extern "C" {
#include <libavutil/mem.h>
}

namespace vyx {
namespace {
// Slack behind the last row for converters that write whole SIMD words.
constexpr std::size_t kPadding = 64;
}  // namespace

OutputPicture::OutputPicture() {
  const std::size_t bytes = static_cast<std::size_t>(kLineSize) * kHeight + kPadding;
  bits_ = static_cast<std::uint8_t*>(av_malloc(bytes));
  if (!bits_) throw std::bad_alloc();
  std::memset(bits_, 0x80, bytes);
}

OutputPicture::~OutputPicture() {
  av_free(bits_);
}

void OutputPicture::setCurSize(int width, int height) {
  std::lock_guard lock(mutex_);
  cur_width.store(width, std::memory_order_release);
  cur_height.store(height, std::memory_order_release);
}

void OutputPicture::pixel(int x, int y, std::uint8_t rgb[3]) const {
  std::lock_guard lock(mutex_);
  const std::uint8_t* p = bits_ + static_cast<std::size_t>(y) * kLineSize + x * 3;
  rgb[0] = p[0];
  rgb[1] = p[1];
  rgb[2] = p[2];
}

}  // namespace vyx
