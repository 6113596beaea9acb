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
  // A buffer nobody holds any more; a new slot only when there is none.
  std::shared_ptr<Pooled>* pick = nullptr;
  for (std::shared_ptr<Pooled>& slot : slots_)
    if (slot && lastReference(slot)) {
      pick = &slot;
      break;
    }
  if (!pick) {
    for (std::shared_ptr<Pooled>& slot : slots_)
      if (!slot) {
        slot = std::shared_ptr<Pooled>(new (std::nothrow) Pooled);
        if (!slot) return false;
        pick = &slot;
        break;
      }
  }
  if (!pick) return false;
  Pooled& p = **pick;
  if (p.capacity < need) {
    p.storage.reset(new (std::nothrow) std::uint8_t[need]);
    p.capacity = p.storage ? need : 0;
    if (!p.storage) return false;
    ++buffersMade_;
  }
  p.width = width;
  p.height = height;
  p.stride = width * 4;
  p.bits = p.storage.get();
  p.times = FrameTimes{};
  lease.picture = &p;
  lease.bits = p.storage.get();
  lease.ref = *pick;
  return true;
}

}  // namespace vyx
