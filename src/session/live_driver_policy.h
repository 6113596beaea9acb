// The live session's driver policy (SessionDriver, thread "driver"): the
// decoder threads and the render thread start after the channels'
// connections and stop after the loops; a DVR that asks no login gets PLAY at
// once, a login is followed by ASK_LIVETRANSFER (video 0); a one-channel DVR
// gets its video and keep-alive loop before Connected; the status then reads
// "Receiving DVR Time...". A failing step's log line stays and keeps its end
// text when the user has stopped the connect.
//
// Built on the session's owner thread; the hooks run on the driver's thread
// and use the parts given here, which must outlive the driver.
#pragma once
#include "media/media_pipeline.h"
#include "session/driver_policy.h"
#include "session/dvr_session.h"
#include "session/keepalive_loop.h"

namespace vyx {

DriverPolicy liveDriverPolicy(DvrSession& session, MediaPipeline& media, KeepAliveLoop& keepAlive);

}  // namespace vyx
