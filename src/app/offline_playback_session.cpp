/*
 * Turns each playback connect into an immediate not-connected report on the panel, through
 * OfflineSession's helper.
 */
#include "app/offline_playback_session.h"

#include "app/offline_session.h"

namespace vyx {

void OfflinePlaybackSession::start(const ConnectParams& params) {
  OfflineSession::reportNotConnected(panel_, params, "playback");
}

}  // namespace vyx
