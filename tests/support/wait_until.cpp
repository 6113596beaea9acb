/*
 * pred is tested before the deadline, so a predicate that already holds returns true even with a
 * zero limit.
 */
#include "wait_until.h"

#include <thread>

namespace vyx::test {

bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace vyx::test
