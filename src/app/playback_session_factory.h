// How a playback panel gets its playback session. Every SearchDialog calls
// the factory once, in its constructor, with the port the session reports
// to; the panel owns the result for its whole life.
#pragma once
#include <functional>
#include <memory>

#include "playback/playback_control.h"

namespace vyx {

using PlaybackSessionFactory =
    std::function<std::unique_ptr<PlaybackSessionControl>(PlaybackPanelPort& panel)>;

// The factory the client application opens its playback windows with.
PlaybackSessionFactory defaultPlaybackSessionFactory();

}  // namespace vyx
