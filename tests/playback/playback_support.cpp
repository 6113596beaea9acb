/*
 * Builds playback session options from the live test options, picks out playback threads by their
 * "search-" name prefix, and decodes each ASK_SEARCHTRANSFER body the simulator logged into a
 * SearchCommand.
 */
#include "playback_support.h"


#include "common/byte_order.h"
#include "live_support.h"
#include "session/protocol_codes.h"
#include "thread_names.h"

namespace vyx::test {

using namespace std::chrono_literals;

PlaybackSessionOptions playbackOptions(int decodeThreads) {
  PlaybackSessionOptions o;
  const LiveSessionOptions live = sessionOptions();
  o.dns = live.dns;
  o.ddns = live.ddns;
  o.replyWait = live.replyWait;
  o.decodeThreads = decodeThreads;
  return o;
}

std::set<std::string> playbackThreadNames() {
  std::set<std::string> names;
  for (const std::string& name : threadNames())
    if (name.starts_with("search-")) names.insert(name);
  return names;
}

// Polls for up to a second, so threads still winding down after a stop get time to exit.
bool noPlaybackThreadLeft() {
  return waitUntil([] { return playbackThreadNames().empty(); }, 1s);
}

std::vector<SearchCommand> searchCommands(const dvrsim::DvrSim& sim) {
  std::vector<SearchCommand> out;
  for (const auto& r : sim.requests()) {
    if (!r.vyxc || r.code != ASK_SEARCHTRANSFER) continue;
    const ByteView b(r.body.data(), r.body.size());
    SearchCommand c;
    c.length = b.le32(4);
    c.begin = b.le32(16);
    c.cmd = b.u8(24);
    // Only the 36-byte form carries a mask at offset 28; otherwise mask stays -1.
    if (c.length == 36) c.mask = b.le32(28);
    out.push_back(c);
  }
  return out;
}

}  // namespace vyx::test
