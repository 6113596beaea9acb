#include "session/request_writer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vyx {

RequestWriter::RequestWriter(std::span<std::uint8_t> buffer) : buf_(buffer) {
  std::memset(buf_.data(), 0, buf_.size());
}

void RequestWriter::line(const char* fmt, ...) {
  if (!ok_) return;
  const std::size_t room = buf_.size() - size_;
  // Format into scratch one byte larger than the room, so a line that exactly
  // fills the buffer still fits (requests are sent by length, not terminated).
  char scratch[1024];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(scratch, sizeof scratch, fmt, ap);
  va_end(ap);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof scratch - 2 || static_cast<std::size_t>(n) + 2 > room) {
    ok_ = false;
    return;
  }
  std::memcpy(buf_.data() + size_, scratch, static_cast<std::size_t>(n));
  size_ += static_cast<std::size_t>(n);
  buf_[size_++] = '\r';
  buf_[size_++] = '\n';
}

std::uint8_t* RequestWriter::reserve(std::size_t n) {
  if (!ok_ || n > buf_.size() - size_) {
    ok_ = false;
    return nullptr;
  }
  std::uint8_t* p = buf_.data() + size_;
  size_ += n;
  return p;
}

}  // namespace vyx
