// Writes one request into a fixed buffer (a channel's 260-byte m_send_buffer).
// The buffer is zeroed first. Anything that would not fit marks the writer
// failed and writes nothing more: a request is never written past its buffer.
// Used under the channel's sender mutex.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace vyx {

class RequestWriter {
 public:
  explicit RequestWriter(std::span<std::uint8_t> buffer);

  // Appends the formatted text and CR LF.
  void line(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // Reserves n bytes (zeroed) at the end and returns them, or nullptr when
  // they do not fit.
  std::uint8_t* reserve(std::size_t n);

  bool ok() const { return ok_; }
  std::size_t size() const { return size_; }
  const std::uint8_t* data() const { return buf_.data(); }

 private:
  std::span<std::uint8_t> buf_;
  std::size_t size_ = 0;
  bool ok_ = true;
};

}  // namespace vyx
