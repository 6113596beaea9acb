#include "common/freed_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vyx {

void returnFreedMemory() {
#if defined(__GLIBC__)
  // 0: keep no padding at the top of the main heap; every arena's free
  // whole pages are given back, not only its top.
  malloc_trim(0);
#endif
}

}  // namespace vyx
