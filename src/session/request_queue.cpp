#include "session/request_queue.h"

#include <algorithm>

namespace vyx {

RequestChannel requestChannel(const SessionState& state, int ch) {
  if (!SessionState::validChannel(ch)) return RequestChannel::Never;
  if (state.isGivenUp(ch)) return RequestChannel::Never;
  if (state.isHandshakeDone(ch)) return RequestChannel::Ready;
  // Once channel 0 plays, its login has told how many channels there are.
  if (state.isHandshakeDone(0) && ch >= std::max(state.maxChannel(), 1)) return RequestChannel::Never;
  return RequestChannel::Handshake;
}

}  // namespace vyx
