/*
 * Runs the live session's keep-alive thread. After the start delay, tcpSendTProc wakes once per
 * period, and sendRound sends one keep-alive on each channel that has a socket, pausing 10 ms
 * between channels. Each keep-alive is a GET_PARAMETER or the empty RTCP frame. noteSent counts
 * whole sends per channel and keeps the longest gap seen between two sends on one channel. A -2
 * from GET_PARAMETER fails the session and ends the loop, and the wake hook lets a stop cut short
 * any sleep.
 */
#include "session/keepalive_loop.h"

#include <thread>

#include "common/log.h"

namespace vyx {

KeepAliveLoop::KeepAliveLoop(DvrSession& session, Texts texts)
    : session_(session), texts_(texts), tcpSendThread(texts.threadName) {
  // A cancel also wakes sleep_, so stopping the thread does not wait out the rest of a period.
  tcpSendThread.setWakeHook([this] { sleep_.wake(); });
}

bool KeepAliveLoop::startTcpSendThread() {
  return tcpSendThread.start([this] { tcpSendTProc(); });
}

void KeepAliveLoop::cancelTcpSendThread() {
  tcpSendThread.cancel();
}

void KeepAliveLoop::stopTcpSendThread() {
  tcpSendThread.stop();
}

void KeepAliveLoop::waitForTcpSendThreadToFinish() {
  tcpSendThread.waitForFinish();
}

std::uint64_t KeepAliveLoop::keepAlivesSent(int ch) const {
  if (!SessionState::validChannel(ch)) return 0;
  return sent_[static_cast<std::size_t>(ch)].load(std::memory_order_relaxed);
}

int KeepAliveLoop::send_rtcp(int ch) {
  if (!SessionState::validChannel(ch)) return 0;
  SessionState& state = session_.state();
  ChannelSender& s = state.sender(ch);
  std::lock_guard lock(s.mutex);
  // The channel's send buffer is shared with every other sender on that channel, hence the lock;
  // only the first 4 bytes go out.
  s.m_send_buffer.fill(0);
  std::copy(std::begin(kEmptyRtcp), std::end(kEmptyRtcp), s.m_send_buffer.begin());
  const int r = session_.tcpSend(state.socket(ch), s.m_send_buffer.data(),
                                 sizeof kEmptyRtcp);
  if (r == 0) noteSent(ch);
  // Returns 0 whatever tcpSend did; only a whole send (r == 0) is counted.
  return 0;
}

void KeepAliveLoop::noteSent(int ch) {
  const auto i = static_cast<std::size_t>(ch);
  sent_[i].fetch_add(1, std::memory_order_relaxed);
  const std::int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
  // A lastSentUs_ of 0 means this channel has not sent yet, so its first send records a start time
  // but no interval. For example, sends at 1,000,000 and 1,950,000 µs give a gap of 950,000 µs.
  if (lastSentUs_[i] != 0 && now - lastSentUs_[i] > longestUs_.load(std::memory_order_relaxed))
    longestUs_.store(now - lastSentUs_[i], std::memory_order_relaxed);
  lastSentUs_[i] = now;
}

std::chrono::microseconds KeepAliveLoop::longestInterval() const {
  return std::chrono::microseconds(longestUs_.load(std::memory_order_relaxed));
}

bool KeepAliveLoop::sendRound(int channelCount) {
  SessionState& state = session_.state();
  for (int ch = 0; ch < channelCount; ++ch) {
    // Checked before each channel so a cancel ends the round early; true is returned so the cancel
    // is not taken for network loss.
    if (currentThreadCancelled()) return true;
    if (state.socket(ch) == -1) continue;
    // Both flags are read together under the session's mutex.
    const auto [listed, login] = state.withChannel(ch, [](const ChannelRecords& r) {
      return std::pair{r.m_get_parameter, r.m_bLogin};
    });
    if (listed) {
      const int r = session_.GET_PARAMETER(ch, login ? ASK_KEEPALIVE : kPlainGetParameter);
      if (r == -2) {
        VYX_LOG(Session, "Network loss...");
        state.failSession(-2);
        return false;
      }
      // -1 only logs, and the round goes on to the next channel.
      if (r == -1)
        VYX_LOG(Session, "keep alive failed...");
      else
        noteSent(ch);
    } else {
      send_rtcp(ch);
    }
    std::this_thread::sleep_for(kChannelGap);
  }
  return true;
}

void KeepAliveLoop::tcpSendTProc() {
  using Clock = CancellableSleep::Clock;
  bool lost = false;
  const auto end = [&] {
    if (texts_.endWithOutcome)
      VYX_LOG(Session, "%s : %s", texts_.endLine, lost ? "Network Loss" : "Success");
    else
      VYX_LOG(Session, "%s", texts_.endLine);
  };
  // A stop during the start delay ends the loop with the end line, reported as Success when
  // endWithOutcome is set.
  if (!sleep_.sleepFor(kStartDelay)) return end();
  Clock::time_point last = Clock::now();
  // The channel count and the period are fixed when the loop starts; device_type 150 gives 950 ms,
  // and 200 gives 4,750 ms.
  const int n = session_.state().maxChannel();
  const auto period = periodFor(session_.state().loginParam(0).device_type);
  VYX_LOG(Session, "%s", texts_.startLine);
  // A round starts once more than one period has passed since the last.
  while (sleep_.sleepUntil(last + period + std::chrono::milliseconds(1))) {
    last = Clock::now();
    if (!sendRound(n)) {
      lost = true;
      break;
    }
    std::this_thread::sleep_for(kChannelGap);
  }
  end();
}

}  // namespace vyx
