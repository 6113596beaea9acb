// Polls `pred` every 2 ms until it holds (true) or `limit` has passed on the
// steady clock (false). For waiting on other threads in tests.
#pragma once
#include <chrono>
#include <functional>

namespace vyx::test {

bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace vyx::test
