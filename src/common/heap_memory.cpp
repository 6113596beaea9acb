#include "common/heap_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vyx {

void mapLargeBuffersSeparately() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, kSeparateMappingBytes);
#endif
}

void returnFreedMemory() {
#if defined(__GLIBC__)
  // 0: keep no padding at the top of the main heap.
  malloc_trim(0);
#endif
}

HeapUse heapUse() {
  HeapUse use;
#if defined(__GLIBC__)
  const struct mallinfo2 m = mallinfo2();
  use.inUse = m.uordblks + m.hblkhd;
  use.held = m.arena + m.hblkhd;
#endif
  return use;
}

}  // namespace vyx
