// What every connection of one simulator shares: the options, the clip
// caches, the journal, the fault plan, the DVR clock, the session ids, the
// recordings, the playback sessions and the status script.
// Owned by DvrSim, which outlives its connections.
#pragma once
#include <cstdint>
#include <mutex>
#include <random>
#include <set>

#include "clip_cache.h"
#include "dvr_clock.h"
#include "fault_plan.h"
#include "journal.h"
#include "options.h"
#include "playback_registry.h"
#include "recording_store.h"
#include "status_script.h"

namespace vyx::dvrsim {

// Numeric RTSP session ids, eight digits, one per connection.
// Thread-safe: mutex_ guards the generator and the issued set.
class SessionIds {
 public:
  SessionIds() : rng_(std::random_device{}()) {}
  std::uint32_t issue() {
    std::lock_guard lock(mutex_);
    std::uint32_t id;
    do id = std::uniform_int_distribution<std::uint32_t>(10000000, 99999999)(rng_);
    while (!issued_.insert(id).second);
    return id;
  }
  bool known(std::int64_t id) const {
    std::lock_guard lock(mutex_);
    return id >= 0 && issued_.count(static_cast<std::uint32_t>(id)) > 0;
  }
  // A random 32-bit value (SSRCs, first sequence numbers and timestamps).
  std::uint32_t random() {
    std::lock_guard lock(mutex_);
    return static_cast<std::uint32_t>(rng_());
  }

 private:
  mutable std::mutex mutex_;
  std::mt19937 rng_;
  std::set<std::uint32_t> issued_;
};

struct ServerContext {
  const DvrSimOptions& options;
  ClipCache& clips;
  Journal& journal;
  FaultPlan& faults;
  const DvrClock& clock;
  SessionIds& sessions;
  const RecordingStore& recordings;
  ClipCache& recordingClips;  // intra-only clips of the recordings
  PlaybackRegistry& playback;
  const StatusScript& status;
};

}  // namespace vyx::dvrsim
