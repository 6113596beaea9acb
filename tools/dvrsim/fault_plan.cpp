/*
 * Keeps a count of remaining firings beside each immutable spec and hands out firings under one
 * mutex, scanning the specs in the order they were given.
 */
#include "fault_plan.h"

#include <strings.h>

#include "common/log.h"

namespace vyx::dvrsim {

FaultPlan::FaultPlan(std::vector<FaultSpec> specs) : specs_(std::move(specs)) {
  for (const auto& s : specs_) left_.push_back(s.count);
}

std::optional<FaultSpec> FaultPlan::claim(FaultKind kind, int channel, long long elapsedMs,
                                          const std::string& method) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < specs_.size(); ++i) {
    const FaultSpec& s = specs_[i];
    // A spec matches when its channel is negative or equal and its method is empty or equal
    // ignoring case; the first match in list order is taken.
    if (s.kind != kind || left_[i] <= 0 || elapsedMs < s.afterMs) continue;
    if (s.channel >= 0 && s.channel != channel) continue;
    if (!s.method.empty() && strcasecmp(s.method.c_str(), method.c_str()) != 0) continue;
    --left_[i];
    VYX_LOG(Sim, "fault %s fires on channel %d (%d left)", faultName(kind), channel, left_[i]);
    return s;
  }
  return std::nullopt;
}

// Reads only specs_, which never changes, so no lock is needed.
bool FaultPlan::has(FaultKind kind) const {
  for (const auto& s : specs_)
    if (s.kind == kind) return true;
  return false;
}

}  // namespace vyx::dvrsim
