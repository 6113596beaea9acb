// The playback session's driver policy (SessionDriver, thread
// "search-driver"): the session state is reset for playback (m_islive 0)
// with the play times; channel 0's connection forgets the last device
// address and always logs in; the decode-and-draw threads start after the
// channels' connections and stop before the loops; a one-channel DVR gets
// its pause and send loop (`allPlaying`) after Connected; the status reads
// "Connected". The log names each failing step ("End of searchCommThread :
// Error = ...") and, once the session was up, what ended it; a step that
// fails after the user's stop is logged as "User Cancel" and leaves no end
// text. The end sets the play state to stopped (0, reported) before the end
// text.
//
// Built on the session's owner thread; the hooks run on the driver's thread
// (`endShown` also on the owner's when no driver thread can be made) and use
// the parts given here, which must outlive the driver.
#pragma once
#include <functional>

#include "playback/playback_control.h"
#include "playback/playback_state.h"
#include "playback/search_render_threads.h"
#include "session/driver_policy.h"

namespace vyx {

DriverPolicy playbackDriverPolicy(SearchRenderThreads& render, PlaybackState& play, PlaybackPanelPort& panel,
                                  std::function<void()> allPlaying);

}  // namespace vyx
