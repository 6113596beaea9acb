// What a receive loop does with the units it has framed, besides handing
// video packets to the depacketizer: the RTSP replies (the handshake of the
// further channels and the control replies), the RTCP packets, and the loop's
// end. The live session and the playback session share one receive loop
// (LiveReceiveLoop) and differ only here.
//
// Every method runs on the receive thread.
#pragma once
#include <cstddef>

#include "common/byte_order.h"

namespace vyx {

enum class ReplyOutcome {
  Consumed,    // `consumed` bytes were used
  Incomplete,  // not all of it has arrived: wait for more bytes
  EndLoop,     // the receive loop ends
};

struct ReplyStep {
  ReplyOutcome outcome = ReplyOutcome::Incomplete;
  std::size_t consumed = 0;
};

class ReceiveDispatch {
 public:
  virtual ~ReceiveDispatch() = default;
  // `bytes` start with "RTSP" and run to the end of the channel's held bytes;
  // channelCount: n of the receive loop.
  virtual ReplyStep onReply(int ch, ByteView bytes, int channelCount) = 0;
  // Channel `ch` missed the reply wait of its handshake: it is given up
  // (socket closed, no more requests) and the others go on. False: the loop
  // ends (no channel left to play).
  virtual bool onGiveUp(int ch, int channelCount) = 0;
  // The payload of a complete interleaved frame on channel byte 1.
  virtual void onRtcp(int ch, ByteView rtcp) = 0;
  // The loop's body is about to return. endedItself: it ended on its own
  // (the session has been failed already), not by a stop.
  virtual void onLoopEnd(bool endedItself) = 0;
};

}  // namespace vyx
