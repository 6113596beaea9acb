/*
 * Implements SessionState's guarded operations: text, name-resolution and end-text accessors under
 * m_mutex, the once-per-session failure that wakes waitForEnd() and stops the media threads, and
 * resetForSession(), which puts every channel's atomics, sender and records back to a start state.
 * The channel loops clamp n to kChannels and read only the atomics, so the receive loop can count
 * settled and playing channels without m_mutex.
 */
#include "session/session_state.h"

#include <algorithm>
#include <cstring>

#include "session/rtsp_text.h"

namespace vyx {

SessionState::SessionState() {
  // Each atomic in these arrays gets its starting value here, one by one.
  for (auto& s : m_socks) s.store(-1);
  for (auto& c : m_last_command) c.store(kCmdNone);
  for (auto& d : m_handshakeDone) d.store(false);
  for (auto& g : m_givenUp) g.store(false);
  for (int ch = 0; ch < kChannels; ++ch) m_channels[static_cast<std::size_t>(ch)].m_ch = ch;
}

void SessionState::setConnectionSettings(std::string_view addr, int port, std::string_view id,
                                         std::string_view pwd) {
  std::lock_guard lock(m_mutex);
  rtsp::copyText(m_dvr_addr, addr);
  rtsp::copyText(m_dvr_id, id);
  rtsp::copyText(m_dvr_pwd, pwd);
  m_dvr_port.store(port);
}

void SessionState::setDnsChoice(std::optional<DnsConfig> dns) {
  std::lock_guard lock(m_mutex);
  m_dnsChoice = std::move(dns);
}

std::optional<DnsConfig> SessionState::dnsChoice() const {
  std::lock_guard lock(m_mutex);
  return m_dnsChoice;
}

void SessionState::setDvrAddr(std::string_view addr) {
  std::lock_guard lock(m_mutex);
  rtsp::copyText(m_dvr_addr, addr);
}

std::string SessionState::dvrAddr() const {
  std::lock_guard lock(m_mutex);
  return std::string(rtsp::textOf(m_dvr_addr));
}

TextField SessionState::dvrAddrText() const {
  std::lock_guard lock(m_mutex);
  return m_dvr_addr;
}

TextField SessionState::dvrIdText() const {
  std::lock_guard lock(m_mutex);
  return m_dvr_id;
}

TextField SessionState::dvrPwdText() const {
  std::lock_guard lock(m_mutex);
  return m_dvr_pwd;
}

bool SessionState::failSession(std::int32_t code, std::string_view text) {
  bool first = false;
  {
    // The text is in place before the driver can see the failure.
    std::lock_guard lock(m_mutex);
    std::int32_t expected = 0;
    // Only a call that finds 0 wins; a later failure leaves both the code and the text as they
    // are.
    first = m_last_errno.compare_exchange_strong(expected, code);
    if (first && !text.empty() && m_errorString[0] == '\0')
      std::memcpy(m_errorString.data(), text.data(), std::min(text.size(), m_errorString.size() - 1));
  }
  // Even a losing call reaches the notify below, so waiters are woken again.
  if (first) m_mediaStop.requestStop();
  m_endCv.notify_all();
  return first;
}

std::string SessionState::errorString() const {
  std::lock_guard lock(m_mutex);
  // strnlen keeps the read inside the 256 bytes even if no terminator is present.
  return std::string(m_errorString.data(), strnlen(m_errorString.data(), m_errorString.size()));
}

void SessionState::setErrorString(std::string_view text) {
  std::lock_guard lock(m_mutex);
  m_errorString.fill('\0');
  std::memcpy(m_errorString.data(), text.data(), std::min(text.size(), m_errorString.size() - 1));
}

void SessionState::waitForEnd(const CancelToken& token) {
  std::unique_lock lock(m_mutex);
  // The predicate is checked under m_mutex, and failSession() changes m_last_errno under it, so a
  // failure cannot slip between the check and the wait.
  m_endCv.wait(lock, [&] { return token.isCancelled() || m_last_errno.load() < 0; });
}

bool SessionState::waitForEndFor(const CancelToken& token, std::chrono::milliseconds limit) {
  std::unique_lock lock(m_mutex);
  return m_endCv.wait_for(lock, limit, [&] { return token.isCancelled() || m_last_errno.load() < 0; });
}

void SessionState::wakeWaiters() {
  { std::lock_guard lock(m_mutex); }
  m_endCv.notify_all();
}

void SessionState::resetForSession(StreamKind kind) {
  m_last_errno.store(0);
  m_mediaStop.reset();
  setErrorString("");
  // CSeq counters are never cleared: OR-ing in bits of this object's address
  // keeps them growing across the sessions of one panel.
  const auto salt = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(this) >> 16);
  for (int ch = 0; ch < kChannels; ++ch) {
    const auto i = static_cast<std::size_t>(ch);
    m_socks[i].store(-1);
    m_last_command[i].store(kCmdNone);
    m_handshakeDone[i].store(false);
    m_givenUp[i].store(false);
    {
      std::lock_guard lock(m_senders[i].mutex);
      // OR never lowers the counter: 5 with salt 0x1000 becomes 0x1005, and the next session ORs
      // the same bits again.
      m_senders[i].m_rtsp_seq |= salt;
      m_senders[i].m_send_buffer.fill(0);
    }
    // The sender mutex is released before m_mutex is taken, keeping the rule that no sender mutex
    // is taken while m_mutex is held.
    std::lock_guard lock(m_mutex);
    ChannelRecords& r = m_channels[i];
    // Copied before the record is replaced by a default one, so a playback session can put it
    // back.
    tSEARCH_PARAM2 keptSearch2 = r.m_searchParam2;
    r = ChannelRecords{};
    r.m_ch = ch;
    r.m_rtp_protocol = 1;
    r.m_device = 1;
    r.m_get_parameter = false;
    r.m_bLogin = true;
    r.m_islive = kind;
    // The playback controls fill m_searchParam2 before each use; only a live
    // session clears it.
    if (kind != kStreamLive) r.m_searchParam2 = keptSearch2;
  }
  // -1 makes the driver resolve the DVR's name again this session.
  m_device_s_addr.store(-1);
  m_connect_success.store(0);
  m_videoStarted.store(false);
  m_loginResult.store(0);
  // A DVR that does not announce its version must not be spoken to with the
  // previous DVR's.
  m_protVersion.store(-1);
}

bool SessionState::allChannelsSettled(int n) const {
  // A given-up channel counts as settled. With n = 3, channel 0 done, 1 given up and 2 neither:
  // false. With n <= 0 the loop is skipped and the result is true.
  for (int ch = 0; ch < std::min(n, kChannels); ++ch) {
    const auto i = static_cast<std::size_t>(ch);
    if (!m_handshakeDone[i].load() && !m_givenUp[i].load()) return false;
  }
  return true;
}

int SessionState::playingChannels(int n) const {
  int playing = 0;
  for (int ch = 0; ch < std::min(n, kChannels); ++ch) {
    const auto i = static_cast<std::size_t>(ch);
    // A channel both done and given up is not counted, so settle() can see 0 even though every
    // channel settled.
    if (m_handshakeDone[i].load() && !m_givenUp[i].load()) ++playing;
  }
  return playing;
}

tLOGIN_PARAM SessionState::loginParam(int ch) const {
  return withChannel(ch, [](const ChannelRecords& r) { return r.m_loginParam; });
}

int SessionState::maxChannel() const {
  // A DVR announcing more channels than kChannels is cut to kChannels.
  return std::min<int>(loginParam(0).max_channel, kChannels);
}

std::int32_t SessionState::dvrTime(int ch) const {
  return withChannel(ch, [](const ChannelRecords& r) { return r.m_searchParam.tv.tv_sec; });
}

void SessionState::setDvrTime(int ch, std::int32_t sec) {
  withChannel(ch, [sec](ChannelRecords& r) { r.m_searchParam.tv.tv_sec = sec; });
}

tKEEP_ALIVE SessionState::keepalive(int ch) const {
  return withChannel(ch, [](const ChannelRecords& r) { return r.m_keepalive; });
}

ChannelStatus SessionState::channelStatus(int ch) const {
  return withChannel(ch, [ch](const ChannelRecords& r) { return channelStatusOf(ch, r); });
}

void SessionState::publishStatus(int ch) {
  bool changed = false;
  const ChannelStatus now = withChannel(ch, [&](ChannelRecords& r) {
    const ChannelStatus s = channelStatusOf(ch, r);
    // The comparison and the update happen under m_mutex; the listener runs after withChannel
    // returns, with the lock released.
    changed = !(s == r.m_publishedStatus);
    r.m_publishedStatus = s;
    return s;
  });
  if (changed && m_statusListener) m_statusListener(ch, now);
}

void SessionState::clearKeepalives() {
  std::lock_guard lock(m_mutex);
  for (auto& r : m_channels) {
    r.m_keepalive = tKEEP_ALIVE{};
    r.m_keepaliveHeard = r.m_hddSpaceHeard = false;
    // The next publishStatus() then compares against an empty status, so it reports any status
    // that differs from it.
    r.m_publishedStatus = ChannelStatus{};
  }
}

TextField SessionState::session(int ch) const {
  return withChannel(ch, [](const ChannelRecords& r) { return r.m_session; });
}

bool SessionState::getParameterListed(int ch) const {
  return withChannel(ch, [](const ChannelRecords& r) { return r.m_get_parameter; });
}

std::uint32_t SessionState::rtspSeq(int ch) {
  ChannelSender& s = sender(ch);
  // Read under the sender mutex so the value is not read while a request on this channel is being
  // built.
  std::lock_guard lock(s.mutex);
  return s.m_rtsp_seq;
}

}  // namespace vyx
