#include "session/live_receive_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <exception>
#include <thread>

#include "media/media_clock.h"
#include "session/stream_unit.h"

namespace vyx {

struct LiveReceiveLoop::Channel {
  Channel(int ch, MediaPipeline& media, std::atomic<std::uint8_t>& payloadType)
      : rtp(ch, media.depacketizer, media.stats.ch[static_cast<std::size_t>(ch)], payloadType) {}
  ChannelReceiveBuffer buffer;
  RtpFrameCollector rtp;
  std::int64_t receivedUs = 0;  // when the last bytes were taken off the socket
  // Since when the channel's handshake waits for a reply: the loop's start,
  // then each reply read.
  std::chrono::steady_clock::time_point waitingSince = std::chrono::steady_clock::now();
};

// The live session's replies (LiveReplyHandler) and the DVR clock from sender
// reports.
class LiveReceiveLoop::LiveDispatch final : public ReceiveDispatch {
 public:
  LiveDispatch(DvrSession& session, KeepAliveLoop& keepAlive)
      : state_(session.state()), replies_(session, keepAlive, ChannelReceiveBuffer::kCapacity) {}

  ReplyStep onReply(int ch, ByteView bytes, int channelCount) override {
    return replies_.onReply(ch, bytes, channelCount);
  }
  // The DVR's clock: NTP seconds of a sender report, as seconds since 1970.
  void onRtcp(int ch, ByteView rtcp) override {
    if (!rtcp.has(8, 4) || rtcp.u8(1) != kRtcpSenderReport) return;
    state_.setDvrTime(ch, static_cast<std::int32_t>(rtcp.be32(8) - kNtpTo1970));
  }
  bool onGiveUp(int ch, int channelCount) override { return replies_.giveUp(ch, channelCount); }
  void onLoopEnd(bool) override { VYX_LOG(Session, "End tcpRecvThread!\n"); }

 private:
  SessionState& state_;
  LiveReplyHandler replies_;
};

LiveReceiveLoop::LiveReceiveLoop(DvrSession& session, MediaPipeline& media, KeepAliveLoop& keepAlive)
    : session_(session),
      state_(session.state()),
      media_(media),
      ownDispatch_(std::make_unique<LiveDispatch>(session, keepAlive)),
      dispatch_(*ownDispatch_),
      wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      tcpRecvThread("recv") {
  tcpRecvThread.setWakeHook([this] { wake(); });
}

LiveReceiveLoop::LiveReceiveLoop(DvrSession& session, MediaPipeline& media, ReceiveDispatch& dispatch,
                                 const char* threadName)
    : session_(session),
      state_(session.state()),
      media_(media),
      dispatch_(dispatch),
      wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      tcpRecvThread(threadName) {
  tcpRecvThread.setWakeHook([this] { wake(); });
}

LiveReceiveLoop::~LiveReceiveLoop() {
  tcpRecvThread.stop();
  if (wakeFd_ >= 0) close(wakeFd_);
}

void LiveReceiveLoop::wake() {
  if (wakeFd_ < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
}

bool LiveReceiveLoop::startTcpRecvThread() {
  return tcpRecvThread.start([this] { tcpRecvTProc(); });
}

void LiveReceiveLoop::cancelTcpRecvThread() {
  tcpRecvThread.cancel();
}

void LiveReceiveLoop::stopTcpRecvThread() {
  tcpRecvThread.stop();
}

void LiveReceiveLoop::waitForTcpRecvThreadToFinish() {
  tcpRecvThread.waitForFinish();
}

void LiveReceiveLoop::tcpRecvTProc() {
  const int n = state_.maxChannel();
  replyWait_ = session_.replyWait();
  bool endedItself = false;
  try {
    // Per-channel buffers for this run; with no channel reported, channel 0.
    std::vector<std::unique_ptr<Channel>> channels;
    for (int ch = 0; ch < std::max(n, 1); ++ch)
      channels.push_back(std::make_unique<Channel>(ch, media_, state_.m_payload_type));
    if (!currentThreadCancelled()) endedItself = !runRounds(channels, n);
  } catch (const std::exception& e) {
    // No memory for the channel buffers, or no thread for a render thread
    // that a completed frame starts.
    VYX_LOG(Session, "tcpRecvTProc: %s", e.what());
    endedItself = true;
  }
  // The one thread that reads every channel is gone: nothing would play or
  // notice the DVR any more, so the session ends (with the text a refused
  // login left, else "Connection Failed"; a receive failure has set its own
  // end already).
  if (endedItself && !currentThreadCancelled()) state_.failSession(kNoValidReply, "Connection Failed");
  dispatch_.onLoopEnd(endedItself);
}

bool LiveReceiveLoop::runRounds(std::vector<std::unique_ptr<Channel>>& channels, int n) {
  const int count = static_cast<int>(channels.size());
  std::array<pollfd, kChannels + 1> fds{};
  int next = 0;  // the channel served first in the next round (round robin)
  if (wakeFd_ >= 0) {
    std::uint64_t drained = 0;
    [[maybe_unused]] ssize_t r = read(wakeFd_, &drained, sizeof drained);
  }

  while (!currentThreadCancelled() && state_.m_last_errno.load() >= 0) {
    for (int ch = 0; ch < count; ++ch) {
      const int sock = state_.m_socks[static_cast<std::size_t>(ch)].load();
      if (sock == -1 && !state_.m_givenUp[static_cast<std::size_t>(ch)].load()) {
        VYX_LOG(Session, "Invalid device or wrong channel...");
        return false;
      }
      fds[static_cast<std::size_t>(ch)] = pollfd{sock, POLLIN, 0};  // -1: poll skips it
    }
    fds[static_cast<std::size_t>(count)] = pollfd{wakeFd_, POLLIN, 0};
    const int ready = poll(fds.data(), static_cast<nfds_t>(count + 1), kPollSliceMs);
    if (ready < 0 && errno != EINTR) {
      VYX_LOG(Session, "Invalid device or wrong channel...[0x02]");
      return false;
    }
    if (currentThreadCancelled()) break;
    for (int i = 0; i < count; ++i) {
      const int ch = (next + i) % count;
      Channel& c = *channels[static_cast<std::size_t>(ch)];
      const short ev = ready > 0 ? fds[static_cast<std::size_t>(ch)].revents : 0;
      if (ev & POLLNVAL) {
        VYX_LOG(Session, "Invalid device or wrong channel...[0x02]");
        return false;
      }
      const bool readable = (ev & (POLLIN | POLLHUP | POLLERR)) != 0;
      if (!readable) continue;
      if (serviceChannel(ch, c, n) == Next::End) return false;
      if (state_.m_last_errno.load() < 0) return false;
    }
    next = (next + 1) % count;
    if (!giveUpLateChannels(channels, n)) return false;
  }
  return true;
}

// A further channel whose handshake reply has not come within the reply
// wait (the bound channel 0's handshake has) is given up, so the others
// need not wait for it: its pane says so.
bool LiveReceiveLoop::giveUpLateChannels(std::vector<std::unique_ptr<Channel>>& channels, int n) {
  const auto now = std::chrono::steady_clock::now();
  for (int ch = 1; ch < static_cast<int>(channels.size()); ++ch) {
    const auto i = static_cast<std::size_t>(ch);
    if (state_.m_handshakeDone[i].load() || state_.m_givenUp[i].load()) continue;
    if (now - channels[i]->waitingSince <= replyWait_) continue;
    media_.setNotice(ch, ChannelNotice::ConnectionFailed);
    if (!dispatch_.onGiveUp(ch, n)) return false;
  }
  return true;
}

LiveReceiveLoop::Next LiveReceiveLoop::serviceChannel(int ch, Channel& c, int channelCount) {
  const int sock = state_.m_socks[static_cast<std::size_t>(ch)].load();
  switch (c.buffer.receive(sock)) {
    case ChannelReceiveBuffer::Receive::Bytes:
      c.receivedUs = steadyMicros();
      break;
    case ChannelReceiveBuffer::Receive::WouldBlock:
      return Next::Wait;
    case ChannelReceiveBuffer::Receive::Closed:
      // End of stream: the DVR closed the connection. Nothing more will
      // come on it, so it counts as a receive failure.
      VYX_LOG(Session, "[ ch:%d ] connection closed by the DVR", ch);
      state_.failSession(kNetworkFailure);
      return Next::End;
    case ChannelReceiveBuffer::Receive::Error:
      VYX_LOG(Session, "recv_size == SOCKET_ERROR");
      VYX_LOG(Session, "errno != EINPROGRESS && errno!= EWOULDBLOCK");
      VYX_LOG(Session, "[ ch:%d ] receive failed, errno %d", ch, c.buffer.errorNumber());
      state_.failSession(kNetworkFailure);
      return Next::End;
    case ChannelReceiveBuffer::Receive::Full:
      VYX_LOG(Session, "[ ch:%d ] %zu held bytes form no complete unit: dropped", ch, c.buffer.heldCount());
      c.buffer.clear();
      c.rtp.restart();
      return Next::Wait;
  }
  return parseUnits(ch, c, channelCount);
}

LiveReceiveLoop::Next LiveReceiveLoop::parseUnits(int ch, Channel& c, int channelCount) {
  while (c.buffer.heldCount() >= kInterleavedHead) {
    const StreamUnitStart start = findStreamUnit(c.buffer.held());
    if (start.offset > 0) {
      if (skipLog_.allow()) VYX_LOG(Session, "[ ch:%d ] %zu stray bytes skipped", ch, start.offset);
      c.buffer.consume(start.offset);
    }
    if (start.kind == StreamUnitStart::Kind::None) return Next::Wait;
    const ByteView held = c.buffer.held();

    if (start.kind == StreamUnitStart::Kind::Interleaved) {
      const InterleavedFrame f = readInterleavedHead(held);
      if (!f.complete) {
        if (f.channel == kInterleavedRtcp && held.size() >= kInterleavedHead && rtcpLog_.allow())
          VYX_LOG(Session, "RTCP : Not enough size of packet !!!\n");
        return Next::Wait;
      }
      const ByteView payload(held.data() + kInterleavedHead, f.length);
      if (f.channel == kInterleavedVideo) {
        if (c.rtp.onVideoPacket(payload, c.receivedUs) == RtpFrameCollector::Result::DepacketizerFailed) {
          c.buffer.clear();
          return Next::Wait;
        }
      } else if (f.channel == kInterleavedRtcp) {
        dispatch_.onRtcp(ch, payload);
      }
      c.buffer.consume(kInterleavedHead + f.length);
      continue;
    }

    const ReplyStep step = dispatch_.onReply(ch, held, channelCount);
    switch (step.outcome) {
      case ReplyOutcome::Consumed:
        c.buffer.consume(step.consumed);
        c.waitingSince = std::chrono::steady_clock::now();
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
