#include "media/wake_event.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

namespace vyx {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the futex word is the atomic's own storage");

namespace {

// The kernel reads the word as a plain 32-bit integer.
std::uint32_t* word(std::atomic<std::uint32_t>& a) {
  return reinterpret_cast<std::uint32_t*>(&a);
}

}  // namespace

void WakeEvent::notify() {
  // Dekker-style with wait(): the notifier writes the value then reads the
  // waiters, the waiter writes the waiters then reads the value (all
  // sequentially consistent), so at least one of them sees the other. A
  // waiter that already entered the futex is woken; one that has not yet
  // finds the new value, and the kernel refuses to sleep on a changed word.
  value_.fetch_add(1, std::memory_order_seq_cst);
  if (waiters_.load(std::memory_order_seq_cst) > 0)
    syscall(SYS_futex, word(value_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void WakeEvent::wait(std::uint32_t seen, std::chrono::microseconds timeout) {
  if (timeout.count() <= 0) return;
  waiters_.fetch_add(1, std::memory_order_seq_cst);
  if (value_.load(std::memory_order_seq_cst) == seen) {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    timespec relative{};
    relative.tv_sec = static_cast<time_t>(secs.count());
    relative.tv_nsec = static_cast<long>((timeout - secs).count() * 1000);
    // Returns on a wake, at the timeout, on a signal, or at once when the
    // word no longer holds `seen`: every case is a spurious return to the
    // caller, who checks its condition again.
    syscall(SYS_futex, word(value_), FUTEX_WAIT_PRIVATE, seen, &relative, nullptr, 0);
  }
  waiters_.fetch_sub(1, std::memory_order_seq_cst);
}

}  // namespace vyx
