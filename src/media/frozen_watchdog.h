// The frozen-picture watchdog of a panel's channels. A channel that should
// stream (armed: the live driver started its video, or playback plays it)
// and converts no new picture for kFrozenAfter is flagged: the live pane says
// "No Video" over its last picture, the playback pane "No Recording". The
// flag clears with the channel's next picture, and each flag is counted
// (ChannelStats::frozen, frozen_count). A channel whose video is stopped on
// purpose (a page that does not show it, a paused playback) is disarmed and
// never flagged.
//
// Threads: arm/disarm from any thread (the session driver, the requests the
// main thread makes); check() from the media thread that paces the watchdog
// (the live render thread, the playback decode-and-draw threads), as often
// as it likes: it looks at most every kCheckInterval. onChange is called from
// arm/disarm/check with mutex_ held and must not call back. mutex_ guards
// every field.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

#include "media/media_clock.h"
#include "media/media_stats.h"

namespace vyx {

class FrozenWatchdog {
 public:
  static constexpr std::chrono::milliseconds kFrozenAfter{3000};
  static constexpr std::chrono::milliseconds kCheckInterval{100};
  // A flag set (true) or cleared (false) on a channel.
  using Change = std::function<void(int channel, bool frozen)>;

  // `stats` must outlive the watchdog; `nowMicros` is the steady clock
  // (tests give their own).
  explicit FrozenWatchdog(MediaStats& stats, std::function<std::int64_t()> nowMicros = steadyMicros);

  void setOnChange(Change onChange);
  // The channel should stream from now on: its time starts now, unless it is
  // armed already. afterFirstPicture: its time starts only with its first
  // new picture (a session start, where the video of every channel begins
  // only once the slowest channel's handshake has ended).
  void arm(int ch, bool afterFirstPicture = false);
  void armChannels(int count, bool afterFirstPicture = false);  // channels 0..count-1
  // The channel is not expected to stream: its flag, if any, is cleared.
  void disarm(int ch);
  void disarmAll();
  void check();

 private:
  struct Channel {
    bool armed = false;
    bool flagged = false;
    bool waitingForPicture = false;  // armed after its first picture, none seen yet
    std::uint64_t pictures = 0;   // pictures_converted last seen
    std::int64_t lastNewUs = 0;   // when a new picture (or the arming) was last seen
  };
  void setFlag(int ch, Channel& c, bool frozen);

  MediaStats& stats_;
  std::function<std::int64_t()> now_;
  std::mutex mutex_;
  Change onChange_;
  std::int64_t lastCheckUs_ = 0;
  std::array<Channel, kMaxChannels> ch_{};
};

}  // namespace vyx
