// The faults a simulator was asked for, with how many firings each has left.
// A connection claims a firing when the fault's moment comes; once a fault's
// count is used up it never fires again, so every fault is bounded.
//
// Thread-safe: every connection thread claims; one mutex guards the counts.
#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "options.h"

namespace vyx::dvrsim {

class FaultPlan {
 public:
  explicit FaultPlan(std::vector<FaultSpec> specs);

  // Takes one firing of the first fault of this kind that applies to the
  // channel and the method, whose afterMs has passed (elapsedMs since the
  // fault's reference moment) and that has firings left.
  std::optional<FaultSpec> claim(FaultKind kind, int channel, long long elapsedMs,
                                 const std::string& method = "");

  // Whether a fault of this kind was asked for at all.
  bool has(FaultKind kind) const;

 private:
  mutable std::mutex mutex_;
  std::vector<FaultSpec> specs_;  // const after construction
  std::vector<int> left_;         // guarded by mutex_
};

}  // namespace vyx::dvrsim
