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
bool PicturePool::useCountIs(const std::shared_ptr<const void>& p, long count) {
  // `p` itself is one more reference than the caller's.
  if (p.use_count() != count + 1) return false;
#ifdef VYX_TSAN
  std::shared_ptr<const void> sync = p;
  (void)sync;
#else
  std::atomic_thread_fence(std::memory_order_acquire);
#endif
  return true;
}

bool PicturePool::lastReference(const std::shared_ptr<Pooled>& p) {
  return useCountIs(p, 1);
}

bool PicturePool::heldOnlyByPoolAnd(const PictureRef& ref) {
  return ref && useCountIs(ref, 2);
}

void PicturePool::lend(std::shared_ptr<Pooled>& slot, int width, int height, Lease& lease) {
  Pooled& p = *slot;
  p.width = width;
  p.height = height;
  p.stride = width * 4;
  p.bits = p.storage.data();
  p.sequence = 0;
  p.times = FrameTimes{};
  lease.picture = &p;
  lease.bits = p.storage.data();
  lease.ref = slot;
}

bool PicturePool::acquireIdle(int width, int height, Lease& lease) {
  if (width <= 0 || height <= 0) return false;
  const std::size_t need = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  std::shared_ptr<Pooled>* pick = nullptr;
  for (std::shared_ptr<Pooled>& slot : slots_) {
    if (!slot || !lastReference(slot)) continue;
    if (slot->capacity != need)
      slot.reset();  // the picture changed size: memory follows it
    else if (!pick)
      pick = &slot;
  }
  if (!pick) return false;
  lend(*pick, width, height, lease);
  return true;
}

std::size_t PicturePool::bytesHeld() const {
  std::size_t n = 0;
  for (const std::shared_ptr<Pooled>& slot : slots_)
    if (slot) n += slot->capacity;
  return n;
}

bool PicturePool::acquire(int width, int height, Lease& lease) {
  if (width <= 0 || height <= 0) return false;
  const std::size_t need = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  // A buffer of the right size nobody holds; else any buffer nobody holds;
  // a new slot only when there is none. Idle buffers of another size go.
  std::shared_ptr<Pooled>* pick = nullptr;
  for (std::shared_ptr<Pooled>& slot : slots_)
    if (slot && slot->capacity == need && lastReference(slot)) {
      pick = &slot;
      break;
    }
  for (std::shared_ptr<Pooled>& slot : slots_) {
    if (!slot || slot->capacity == need || !lastReference(slot)) continue;
    if (!pick)
      pick = &slot;
    else
      slot.reset();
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
  if (p.capacity != need) {
    // The old buffer goes before the new one is made; the new one's pages
    // are made now (the conversion writes all of it at once).
    p.storage = PopulatedBuffer();
    p.capacity = 0;
    p.storage = PopulatedBuffer(need + kPadding);
    if (!p.storage.data()) return false;
    p.capacity = need;
    ++buffersMade_;
  }
  lend(*pick, width, height, lease);
  return true;
}

}  // namespace vyx
