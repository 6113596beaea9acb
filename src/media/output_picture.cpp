#include "media/output_picture.h"

#include <cstring>

extern "C" {
#include <libavutil/mem.h>
}

namespace vyx {
namespace {
// Slack behind the last row for converters that write whole SIMD words.
constexpr std::size_t kPadding = 64;
}  // namespace

OutputPicture::OutputPicture() = default;

bool OutputPicture::allocateLocked() {
  const std::size_t bytes = static_cast<std::size_t>(kLineSize) * kHeight + kPadding;
  bits_ = static_cast<std::uint8_t*>(av_malloc(bytes));
  if (!bits_) return false;
  std::memset(bits_, 0x80, bytes);
  return true;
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
  if (!bits_) {
    rgb[0] = rgb[1] = rgb[2] = 0x80;
    return;
  }
  const std::uint8_t* p = bits_ + static_cast<std::size_t>(y) * kLineSize + x * 3;
  rgb[0] = p[0];
  rgb[1] = p[1];
  rgb[2] = p[2];
}

}  // namespace vyx
