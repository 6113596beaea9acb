#include "app/playback_session_factory.h"

#include "app/offline_playback_session.h"

namespace vyx {

PlaybackSessionFactory defaultPlaybackSessionFactory() {
  return [](PlaybackPanelPort& panel) -> std::unique_ptr<PlaybackSessionControl> {
    return std::make_unique<OfflinePlaybackSession>(panel);
  };
}

}  // namespace vyx
