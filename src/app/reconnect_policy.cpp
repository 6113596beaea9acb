/*
 * Decides, from how each session ended, whether the panel tries again and how long it waits first.
 * It counts the attempts of a series across calls. A successful connection resets the count to
 * zero, and so does any end that stops the series.
 */
#include "app/reconnect_policy.h"

#include <algorithm>
#include <array>

namespace vyx {

namespace {

constexpr std::array<int, 5> kWaitsSeconds = {2, 4, 8, 16, 30};

}  // namespace

void ReconnectPolicy::connected() {
  wasConnected_ = true;
  attempts_ = 0;
}

std::optional<int> ReconnectPolicy::sessionEnded(bool byUser, const SessionEnd& end) {
  const bool wasConnected = wasConnected_;
  wasConnected_ = false;
  // A failed first connection has wasConnected false and attempts_ 0, so it stops here. A failed
  // retry has attempts_ above 0, so the series goes on.
  if (byUser || isFinalEnd(end) || (!wasConnected && attempts_ == 0)) {
    attempts_ = 0;
    return std::nullopt;
  }
  // With attempts_ 0 this gives index 0, a 2 s wait. With attempts_ 3 it gives 16 s. From
  // attempts_ 4 on, the index stays at 4, so every later wait is 30 s.
  const auto step = static_cast<std::size_t>(std::min<int>(attempts_, kWaitsSeconds.size() - 1));
  ++attempts_;
  return kWaitsSeconds[step];
}

void ReconnectPolicy::cancel() {
  wasConnected_ = false;
  attempts_ = 0;
}

bool ReconnectPolicy::isFinalEnd(const SessionEnd& end) {
  return end.reason == EndReason::Refused || end.loginResult < 0 || end.ddnsFailed;
}

}  // namespace vyx
