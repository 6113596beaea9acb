/*
 * Out-of-line OutputPicture members that need its mutex: storing the size the decoder reports, and
 * test and counter reads of the newest picture and of the channel's pool.
 */
#include "media/output_picture.h"

namespace vyx {

void OutputPicture::setCurSize(int width, int height) {
  std::lock_guard lock(mutex_);
  cur_width.store(width, std::memory_order_release);
  cur_height.store(height, std::memory_order_release);
}

bool OutputPicture::pixel(int x, int y, std::uint8_t rgb[3]) const {
  std::lock_guard lock(mutex_);
  if (!latest_ || x < 0 || y < 0 || x >= latest_->width || y >= latest_->height) return false;
  // Pixels are stored B, G, R, 0xff, so red comes from p[2] and blue from p[0].
  const std::uint8_t* p = latest_->bits + static_cast<std::ptrdiff_t>(y) * latest_->stride + x * 4;
  rgb[0] = p[2];
  rgb[1] = p[1];
  rgb[2] = p[0];
  return true;
}

int OutputPicture::buffersMade() const {
  std::lock_guard lock(mutex_);
  return pool_.buffersMade();
}

std::size_t OutputPicture::bytesHeld() const {
  std::lock_guard lock(mutex_);
  return pool_.bytesHeld();
}

}  // namespace vyx
