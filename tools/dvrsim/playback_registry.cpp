/*
 * Keeps session/member pairs under one mutex: join places a streamer in a session, leave drops it,
 * has asks whether a session has any member, and send hands a command to each member of it.
 */
#include "playback_registry.h"

#include <algorithm>

#include "media_streamer.h"

namespace vyx::dvrsim {

void PlaybackRegistry::join(std::int64_t session, MediaStreamer* member) {
  std::lock_guard lock(mutex_);
  // Removing the member first keeps it in one session at most, so a repeated join moves it.
  std::erase_if(members_, [&](const auto& m) { return m.second == member; });
  members_.emplace_back(session, member);
}

void PlaybackRegistry::leave(MediaStreamer* member) {
  std::lock_guard lock(mutex_);
  std::erase_if(members_, [&](const auto& m) { return m.second == member; });
}

bool PlaybackRegistry::has(std::int64_t session) const {
  std::lock_guard lock(mutex_);
  return std::any_of(members_.begin(), members_.end(), [&](const auto& m) { return m.first == session; });
}

int PlaybackRegistry::send(std::int64_t session, const SearchCommand& command) {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const auto& [s, member] : members_)
    if (s == session) {
      member->pushSearch(command);
      ++n;
    }
  return n;
}

}  // namespace vyx::dvrsim
