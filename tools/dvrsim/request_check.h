// The rules a client's requests must follow, checked request by request: the
// RTSP head (CR LF line ends, known methods, the connection's channel in the
// URL, the Range line of PLAY) and the "VYXC" control body (envelope, length
// and version byte for the protocol version the client read from this DVR's
// OPTIONS reply, login first, playback commands on channel 0 with a channel
// mask and midnight times). Each deviation is one ProtocolError; the
// connection counts, logs and (when strict) refuses them.
//
// Stateless apart from the options: the connection passes in what the rules
// need to know about it. Used by one connection's receive thread at a time.
#pragma once
#include <optional>
#include <vector>

#include "common/byte_order.h"
#include "options.h"
#include "protocol_errors.h"
#include "rtsp_reader.h"

namespace vyx::dvrsim {

// What the rules look at besides the request.
struct RequestContext {
  int channel = -1;       // the connection's channel before this request; -1 not known yet
  bool loggedIn = false;  // an ASK_LOGIN of the connection was accepted
  bool playback = false;  // the connection is on the "Playback" path
};

class RequestCheck {
 public:
  explicit RequestCheck(const DvrSimOptions& options) : options_(options) {}

  // Every rule the request breaks, in the order of the list in protocol_errors.h.
  std::vector<ProtocolError> check(const RtspUnit& request, const RequestContext& ctx) const;

  // The protocol version a client takes from this DVR's OPTIONS reply: the
  // announced one, 1 when the User-Agent line comes before the methods, and
  // none when GET_PARAMETER is not announced (the client then keeps the
  // version of an earlier DVR, which this one cannot know).
  std::optional<int> clientVersion() const;

 private:
  void checkHead(const RtspUnit& u, const RequestContext& ctx, std::vector<ProtocolError>& out) const;
  void checkControl(ByteView body, const RequestContext& ctx, std::vector<ProtocolError>& out) const;
  void checkPlayback(ByteView body, int code, const RequestContext& ctx,
                     std::vector<ProtocolError>& out) const;

  const DvrSimOptions& options_;
};

}  // namespace vyx::dvrsim
