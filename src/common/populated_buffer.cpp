/*
 * Takes memory either as its own anonymous mapping with pages populated (kMappedFrom bytes and
 * more, outside AddressSanitizer builds) or from the 64-byte aligned heap. It records which one in
 * mapped_ so that release() can free the memory the same way.
 */
#include "common/populated_buffer.h"

#include <sys/mman.h>

#include <new>
#include <utility>

namespace vyx {

namespace {

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer guards heap blocks only: every buffer comes from the heap
// there, so a write past the end is still caught.
constexpr bool kMapLarge = false;
#else
constexpr bool kMapLarge = true;
#endif

}  // namespace

PopulatedBuffer::PopulatedBuffer(std::size_t bytes) {
  if (bytes == 0) return;
  // MAP_POPULATE makes every page at mapping time; if mapping fails, the buffer stays empty.
  if (kMapLarge && bytes >= kMappedFrom) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED) return;
    data_ = static_cast<std::uint8_t*>(p);
    mapped_ = true;
  } else {
    // The aligned nothrow new must pair with the aligned delete in release().
    data_ = static_cast<std::uint8_t*>(::operator new(bytes, std::align_val_t{kAlignment}, std::nothrow));
    if (!data_) return;
  }
  // size_ is set only once memory is held, so a failed allocation leaves size() 0 and data() null.
  size_ = bytes;
}

PopulatedBuffer::~PopulatedBuffer() {
  release();
}

PopulatedBuffer::PopulatedBuffer(PopulatedBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

PopulatedBuffer& PopulatedBuffer::operator=(PopulatedBuffer&& other) noexcept {
  // Self-move is skipped, since release() would otherwise free the memory it is about to take
  // back.
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, false);
  }
  return *this;
}

void PopulatedBuffer::release() {
  if (!data_) return;
  if (mapped_)
    munmap(data_, size_);
  else
    ::operator delete(data_, std::align_val_t{kAlignment});
  data_ = nullptr;
  size_ = 0;
  mapped_ = false;
}

}  // namespace vyx
