// A buffer whose pages are made when it is allocated, for memory that is
// written whole right away (a converted picture). A large buffer is mapped on
// its own with its pages populated in one call, instead of a page fault on
// every first write of 4 KiB; where faults are costly (a virtual machine,
// about 11 us each) a 1.35 MiB picture's first write went from 3.5 to 4.4 ms
// to 2.0 to 2.5 ms. Smaller buffers come from the heap, where pages are
// usually made already. Either way the memory goes back when the buffer
// does, as the heap's separately mapped buffers do (common/heap_memory.h).
//
// Threads: an instance is used by one thread at a time; no shared state.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/heap_memory.h"

namespace vyx {

class PopulatedBuffer {
 public:
  // Buffers of this many bytes and more are mapped on their own: the same
  // line the heap draws for its own large buffers.
  static constexpr std::size_t kMappedFrom = kSeparateMappingBytes;
  // Start alignment of every buffer (whole SIMD words).
  static constexpr std::size_t kAlignment = 64;

  PopulatedBuffer() = default;
  // `bytes` of writable memory; empty (data() null) when there is none to be
  // had or `bytes` is 0.
  explicit PopulatedBuffer(std::size_t bytes);
  ~PopulatedBuffer();
  PopulatedBuffer(PopulatedBuffer&& other) noexcept;
  PopulatedBuffer& operator=(PopulatedBuffer&& other) noexcept;
  PopulatedBuffer(const PopulatedBuffer&) = delete;
  PopulatedBuffer& operator=(const PopulatedBuffer&) = delete;

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool mapped() const { return mapped_; }

 private:
  void release();

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;
};

}  // namespace vyx
