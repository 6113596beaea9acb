#include "session/live_receive_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <exception>
#include <thread>

#include "session/live_dispatch.h"

namespace vyx {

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
    Channels channels;
    for (int ch = 0; ch < std::max(n, 1); ++ch)
      channels.push_back(std::make_unique<ChannelStreamReader>(ch, state_, media_, dispatch_));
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

bool LiveReceiveLoop::runRounds(Channels& channels, int n) {
  const int count = static_cast<int>(channels.size());
  std::array<pollfd, kChannels + 1> fds{};
  int next = 0;  // the channel served first in the next round (round robin)
  bool idle = true;  // gathering: the last poll found nothing ready
  if (wakeFd_ >= 0) {
    std::uint64_t drained = 0;
    [[maybe_unused]] ssize_t r = read(wakeFd_, &drained, sizeof drained);
  }

  while (!currentThreadCancelled() && state_.lastErrno() >= 0) {
    for (int ch = 0; ch < count; ++ch) {
      const int sock = state_.socket(ch);
      if (sock == -1 && !state_.isGivenUp(ch)) {
        VYX_LOG(Session, "Invalid device or wrong channel...");
        return false;
      }
      fds[static_cast<std::size_t>(ch)] = pollfd{sock, POLLIN, 0};  // -1: poll skips it
    }
    fds[static_cast<std::size_t>(count)] = pollfd{wakeFd_, POLLIN, 0};
    // Gathering: right after a round that read, look without waiting (a
    // burst larger than one receive is read on at once), and wait the
    // interval only when nothing is ready.
    const int ready = poll(fds.data(), static_cast<nfds_t>(count + 1), idle ? kPollSliceMs : 0);
    if (ready < 0 && errno != EINTR) {
      VYX_LOG(Session, "Invalid device or wrong channel...[0x02]");
      return false;
    }
    if (currentThreadCancelled()) break;
    if (!idle && ready <= 0) {
      idle = true;
      waitGatherInterval();
      continue;
    }
    idle = gather_.count() <= 0 || ready <= 0;
    for (int i = 0; i < count; ++i) {
      const int ch = (next + i) % count;
      const short ev = ready > 0 ? fds[static_cast<std::size_t>(ch)].revents : 0;
      if (ev & POLLNVAL) {
        VYX_LOG(Session, "Invalid device or wrong channel...[0x02]");
        return false;
      }
      const bool readable = (ev & (POLLIN | POLLHUP | POLLERR)) != 0;
      if (!readable) continue;
      const int sock = state_.socket(ch);
      if (channels[static_cast<std::size_t>(ch)]->service(sock, n) == ChannelStreamReader::Next::End)
        return false;
      if (state_.lastErrno() < 0) return false;
    }
    next = (next + 1) % count;
    if (!giveUpLateChannels(channels, n)) return false;
  }
  return true;
}

void LiveReceiveLoop::waitGatherInterval() {
  pollfd wakeOnly{wakeFd_, POLLIN, 0};  // a stop ends the wait
  poll(&wakeOnly, 1, static_cast<int>(gather_.count()));
}

// A further channel whose handshake reply has not come within the reply
// wait (the bound channel 0's handshake has) is given up, so the others
// need not wait for it: its pane says so.
bool LiveReceiveLoop::giveUpLateChannels(Channels& channels, int n) {
  const auto now = std::chrono::steady_clock::now();
  for (int ch = 1; ch < static_cast<int>(channels.size()); ++ch) {
    const auto i = static_cast<std::size_t>(ch);
    if (state_.isHandshakeDone(ch) || state_.isGivenUp(ch)) continue;
    if (now - channels[i]->waitingSince() <= replyWait_) continue;
    media_.setNotice(ch, ChannelNotice::ConnectionFailed);
    if (!dispatch_.onGiveUp(ch, n)) return false;
  }
  return true;
}

}  // namespace vyx
