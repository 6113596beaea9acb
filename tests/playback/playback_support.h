// Shared pieces of the playback session tests against the simulator: session
// options whose name resolution cannot leave loopback, the threads a playback
// session leaves behind, and the search commands the simulator heard.
#pragma once
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "dvrsim.h"
#include "playback/playback_session.h"

namespace vyx::test {

PlaybackSessionOptions playbackOptions(int decodeThreads = 0);

// Names of this process's threads that belong to a playback session
// ("search-driver", "search-recv", "search-send", "search-req",
// "search-renderN").
std::set<std::string> playbackThreadNames();
// True once none is left; waits up to a second.
bool noPlaybackThreadLeft();

// An ASK_SEARCHTRANSFER as the simulator received it.
struct SearchCommand {
  std::uint32_t length = 0;  // 28 (old form) or 36
  std::uint32_t begin = 0;
  int cmd = -1;
  std::int64_t mask = -1;  // -1 in the old form
};
std::vector<SearchCommand> searchCommands(const dvrsim::DvrSim& sim);

}  // namespace vyx::test
