// The channels' shares of the pictures a session shows, for catching up
// fairly when the machine cannot decode every channel in time (CatchUp).
//
// Under overload every channel falls behind and drops the rest of a group of
// pictures once a frame is late enough. Which channels get late first
// depends on when their groups start against the others', and the channels'
// groups keep their phase, so it is the same few channels every group: left
// to the scheduler alone the unlucky ones showed less than half the pictures
// of the lucky ones. So each decode step counts here what it shows, and a
// channel that showed fewer pictures lately than the others' mean may stay
// late a little longer before it drops (CatchUp::owedDropGopAfter): the
// channels ahead drop first, which leaves the machine to the ones behind,
// and the shares even out. "Lately": counts are halved every kHalfLife, so
// a channel stopped long ago fades out of the mean.
//
// Threads: any (the session's decoder threads); one lock.
#pragma once
#include <array>
#include <chrono>
#include <mutex>

#include "media/media_stats.h"

namespace vyx {

class ChannelShares {
 public:
  static constexpr std::chrono::milliseconds kHalfLife{2000};

  // A picture of `channel` (0..15; others are ignored) was shown.
  void countShown(int channel);
  // The channel showed fewer pictures lately than the mean of the channels
  // that are showing (false while none is, and for a channel out of range).
  bool behind(int channel);

 private:
  void ageLocked();

  std::mutex mutex_;
  std::array<double, kMaxChannels> shown_{};  // guarded by mutex_
  std::chrono::steady_clock::time_point halved_ = std::chrono::steady_clock::now();  // guarded by mutex_
};

}  // namespace vyx
