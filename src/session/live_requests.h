// The live session's requests from the main thread, as its RequestQueue
// carries them: a layout change's ASK_LIVETRANSFER and a PTZ button's
// ASK_PTZCONTROL. send() builds the control record and sends it; the result
// of GET_PARAMETER.
#pragma once
#include <variant>

#include "session/dvr_session.h"
#include "session/request_queue.h"

namespace vyx {

// ASK_LIVETRANSFER with `video` 1 (send) or 0 (stop).
struct LiveTransferRequest {
  int ch = 0;
  bool video = false;
  int send(DvrSession& session) const;
};

// ASK_PTZCONTROL: the command code and value (low bytes) go into the
// channel's tPTZ_PARAM.
struct PtzRequest {
  int ch = 0;
  int command = 0;
  int value = 0;
  int send(DvrSession& session) const;
};

using LiveRequestQueue = RequestQueue<std::variant<LiveTransferRequest, PtzRequest>>;

}  // namespace vyx
