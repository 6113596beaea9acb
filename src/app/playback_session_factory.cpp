/*
 * Supplies the default factory, which makes a PlaybackSession reporting to the given panel port.
 */
#include "app/playback_session_factory.h"

#include "playback/playback_session.h"

namespace vyx {

PlaybackSessionFactory defaultPlaybackSessionFactory() {
  return [](PlaybackPanelPort& panel) -> std::unique_ptr<PlaybackSessionControl> {
    return std::make_unique<PlaybackSession>(panel);
  };
}

}  // namespace vyx
