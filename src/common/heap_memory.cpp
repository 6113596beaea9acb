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

}  // namespace vyx
