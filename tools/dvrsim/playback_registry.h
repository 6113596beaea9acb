// The playback sessions of one simulator. A client's playback session is
// one connection per channel, all addressed with channel 0's session id (in
// PLAY's Session line and in every envelope); its search commands come on
// channel 0 and concern every channel. A playback connection joins the
// session named by its PLAY; a command is handed to every member's media
// thread, in the order the commands arrived.
//
// Thread-safe: mutex_ guards the member list. Lock order: this mutex, then
// a member's own (pushSearch); members never call back into the registry.
#pragma once
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "search_command.h"

namespace vyx::dvrsim {

class MediaStreamer;

class PlaybackRegistry {
 public:
  // Joins (or moves) a member to a session.
  void join(std::int64_t session, MediaStreamer* member);
  // Leaves; the member must not be used by the registry after this returns.
  void leave(MediaStreamer* member);
  bool has(std::int64_t session) const;
  // Hands the command to every member of the session; returns how many.
  int send(std::int64_t session, const SearchCommand& command);

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::int64_t, MediaStreamer*>> members_;  // guarded by mutex_
};

}  // namespace vyx::dvrsim
