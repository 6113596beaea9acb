#include "media/picture_pool.h"

#include <atomic>
#include <new>

#if defined(__SANITIZE_THREAD__)
#define VYX_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VYX_TSAN 1
#endif
#endif

namespace vyx {

// True when the pool holds the only reference. The view released its copy
// with the reference count's release decrement; the acquire that follows
// makes its last reads of the pixels happen before our next writes.
// ThreadSanitizer does not model fences, so there the acquire is an
// acquire-release increment of the same count (copying the pointer).
bool PicturePool::lastReference(const std::shared_ptr<Pooled>& p) {
  if (p.use_count() != 1) return false;
#ifdef VYX_TSAN
  std::shared_ptr<Pooled> sync = p;
  (void)sync;
#else
  std::atomic_thread_fence(std::memory_order_acquire);
#endif
  return true;
}

bool PicturePool::acquire(int width, int height, Lease& lease) {
  if (width <= 0 || height <= 0) return false;
  const std::size_t need = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  for (int i = 0; i < kSlots; ++i) {
    const int k = (next_ + i) % kSlots;
    std::shared_ptr<Pooled>& slot = slots_[static_cast<std::size_t>(k)];
    if (!slot) {
      slot = std::shared_ptr<Pooled>(new (std::nothrow) Pooled);
      if (!slot) return false;
    } else if (!lastReference(slot)) {
      continue;
    }
    if (slot->capacity < need) {
      slot->storage.reset(new (std::nothrow) std::uint8_t[need]);
      slot->capacity = slot->storage ? need : 0;
      if (!slot->storage) return false;
      ++buffersMade_;
    }
    slot->width = width;
    slot->height = height;
    slot->stride = width * 4;
    slot->bits = slot->storage.get();
    slot->times = FrameTimes{};
    lease.picture = slot.get();
    lease.bits = slot->storage.get();
    lease.ref = slot;
    next_ = (k + 1) % kSlots;
    return true;
  }
  return false;
}

}  // namespace vyx
