/*
 * Services one channel socket. service() does one receive and turns its result into wait, end or
 * parsing. parseUnits() then takes whole units off the front of the buffer until too few bytes are
 * held. Interleaved units go by channel to the frame collector or to the sender report tap and the
 * dispatch. Any other unit goes to dispatch_.onReply(), and each reply it consumes also moves
 * waitingSince_.
 */
#include "session/channel_stream_reader.h"

#include "media/media_clock.h"
#include "session/stream_unit.h"

namespace vyx {

ChannelStreamReader::ChannelStreamReader(int ch, SessionState& state, MediaPipeline& media,
                                         ReceiveDispatch& dispatch)
    : ch_(ch),
      state_(state),
      dispatch_(dispatch),
      taps_(media.depacketizer.taps()),
      rtp_(ch, media.depacketizer, media.stats.ch[static_cast<std::size_t>(ch)], state) {}

void ChannelStreamReader::restart() {
  buffer_.clear();
  rtp_.restart();
  receivedUs_ = 0;
  waitingSince_ = std::chrono::steady_clock::now();
}

ChannelStreamReader::Next ChannelStreamReader::service(int sock, int channelCount) {
  switch (buffer_.receive(sock, *source_)) {
    case ChannelReceiveBuffer::Receive::Bytes:
      // This time stamp goes with every video packet parsed from these bytes.
      receivedUs_ = steadyMicros();
      break;
    case ChannelReceiveBuffer::Receive::WouldBlock:
      return Next::Wait;
    case ChannelReceiveBuffer::Receive::Closed:
      // End of stream: the DVR closed the connection. Nothing more will
      // come on it, so it counts as a receive failure.
      VYX_LOG(Session, "[ ch:%d ] connection closed by the DVR", ch_);
      state_.failSession(kNetworkFailure);
      return Next::End;
    case ChannelReceiveBuffer::Receive::Error:
      VYX_LOG(Session, "recv_size == SOCKET_ERROR");
      VYX_LOG(Session, "errno != EINPROGRESS && errno!= EWOULDBLOCK");
      VYX_LOG(Session, "[ ch:%d ] receive failed, errno %d", ch_, buffer_.errorNumber());
      state_.failSession(kNetworkFailure);
      return Next::End;
    case ChannelReceiveBuffer::Receive::Full:
      VYX_LOG(Session, "[ ch:%d ] %zu held bytes form no complete unit: dropped", ch_, buffer_.heldCount());
      // The dropped bytes may end inside a frame, so collection starts over rather than join that
      // frame's start to later bytes.
      buffer_.clear();
      rtp_.restart();
      return Next::Wait;
  }
  return parseUnits(channelCount);
}

ChannelStreamReader::Next ChannelStreamReader::parseUnits(int channelCount) {
  // Fewer held bytes than an interleaved head wait for the next receive.
  while (buffer_.heldCount() >= kInterleavedHead) {
    const StreamUnitStart start = findStreamUnit(buffer_.held());
    if (start.offset > 0) {
      if (skipLog_.allow()) VYX_LOG(Session, "[ ch:%d ] %zu stray bytes skipped", ch_, start.offset);
      buffer_.consume(start.offset);
    }
    // No unit start is in the held bytes, so the reader waits for more.
    if (start.kind == StreamUnitStart::Kind::None) return Next::Wait;
    const ByteView held = buffer_.held();

    if (start.kind == StreamUnitStart::Kind::Interleaved) {
      const InterleavedFrame f = readInterleavedHead(held);
      // A head without its whole payload waits; the RTCP note is rate limited.
      if (!f.complete) {
        if (f.channel == kInterleavedRtcp && held.size() >= kInterleavedHead && rtcpLog_.allow())
          VYX_LOG(Session, "RTCP : Not enough size of packet !!!\n");
        return Next::Wait;
      }
      const ByteView payload(held.data() + kInterleavedHead, f.length);
      if (f.channel == kInterleavedVideo) {
        if (rtp_.onVideoPacket(payload, receivedUs_) == RtpFrameCollector::Result::DepacketizerFailed) {
          // The whole buffer is dropped, not just this packet.
          buffer_.clear();
          return Next::Wait;
        }
      } else if (f.channel == kInterleavedRtcp) {
        taps_.offerSenderReport(ch_, payload);
        dispatch_.onRtcp(ch_, payload);
      }
      // Units on any other interleaved channel are consumed unused.
      buffer_.consume(kInterleavedHead + f.length);
      continue;
    }

    const ReplyStep step = dispatch_.onReply(ch_, held, channelCount);
    switch (step.outcome) {
      case ReplyOutcome::Consumed:
        buffer_.consume(step.consumed);
        // Each reply taken restarts the handshake wait measured by waitingSince().
        waitingSince_ = std::chrono::steady_clock::now();
        break;
      case ReplyOutcome::Incomplete:
        return Next::Wait;
      case ReplyOutcome::EndLoop:
        return Next::End;
    }
  }
  return Next::Wait;
}

}  // namespace vyx
