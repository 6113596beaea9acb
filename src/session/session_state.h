// The state of one panel's conversation with one DVR: connection settings,
// session-wide status, and per channel the socket, the request buffer with its
// CSeq counter, the pending-request kind and the control records. The panel
// (live or playback) owns one; there is no global session state.
//
// Every field is private; the drivers, loops and handlers change it through
// the named operations below and read it through const readers.
//
// Threads and guards:
//  - Atomics, read by any thread. Who changes them:
//    | field                 | changed by                                                     |
//    |-----------------------|----------------------------------------------------------------|
//    | m_isConnected         | the session's owner thread alone (the panel's main thread, the |
//    |                       | export's thread): markStarting/takeStarted/markNotStarted     |
//    | m_socks               | driver (connect, teardown), receive loop (a channel given up) |
//    | m_last_command        | whoever sends on the channel, under its sender mutex          |
//    | m_handshakeDone       | driver (channel 0), receive loop (channels 1..n-1)            |
//    | m_givenUp             | receive loop                                                   |
//    | m_videoStarted        | driver (one channel) or receive loop (several), once          |
//    | m_last_errno          | any session thread, once per session (failSession)            |
//    | m_protVersion         | driver (channel 0's reply), receive loop (the others')        |
//    | m_connect_success     | driver and receive loop (login replies)                        |
//    | m_loginResult         | driver and receive loop (a refused login)                      |
//    | m_payload_type        | receive loop                                                   |
//    | m_dvr_port            | driver, at the start                                           |
//    | m_device_s_addr       | driver (name resolution)                                       |
//  - m_mutex guards the connection texts (m_dvr_addr, m_dvr_id, m_dvr_pwd),
//    the start's name resolution (m_dnsChoice), m_errorString and the sixteen
//    ChannelRecords. It is held only for short copies, never across a socket
//    call; take it through the accessors or withChannel(). Never take a
//    channel's sender mutex while holding it.
//  - Each channel's ChannelSender has its own mutex, held by whoever builds
//    and sends a request on that channel (driver, receive loop, send loop,
//    main thread), so requests on one channel are built and sent one at a time.
//
// Session start: resetForSession() resets the session's fields before anything
// is sent, while no other session thread runs. The media pipeline's per-channel
// fields (payload queues, stream buffers, codec type, frame times) are not part
// of this class: the driver resets them through the media library right after.
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/cancel.h"
#include "common/stop_token.h"
#include "session/channel_records.h"
#include "session/protocol_codes.h"
#include "sites/dns_resolver.h"

namespace vyx {

struct DdnsConfig;
struct DdnsLookupResult;

// One channel's request buffer and CSeq counter; guarded by `mutex`.
struct ChannelSender {
  std::mutex mutex;
  std::array<std::uint8_t, kSendBufferSize> m_send_buffer{};
  std::uint32_t m_rtsp_seq = 0;  // incremented before each request; never cleared
};

class SessionState {
 public:
  SessionState();
  SessionState(const SessionState&) = delete;
  SessionState& operator=(const SessionState&) = delete;

  static bool validChannel(int ch) { return ch >= 0 && ch < kChannels; }

  // --- connection settings (main thread before a session; DDNS on the driver) ---
  // Texts are cut to 259 bytes.
  void setConnectionSettings(std::string_view addr, int port, std::string_view id, std::string_view pwd);
  void setDvrAddr(std::string_view addr);
  std::string dvrAddr() const;
  TextField dvrAddrText() const;
  TextField dvrIdText() const;
  TextField dvrPwdText() const;
  // The name resolution this start asked for (ConnectParams::dns), for the
  // DVR's name and the DDNS service's; none: the session's own settings.
  // Set by the driver with the connection settings.
  void setDnsChoice(std::optional<DnsConfig> dns);
  std::optional<DnsConfig> dnsChoice() const;

  // --- session-wide status ---
  // The first failure of a session wins: moves m_last_errno from 0 to `code`
  // (negative) and wakes waitForEnd(), so the driver tears the session down.
  // `text` becomes the session's end text (m_errorString) unless a text is
  // set already (a login refusal writes its own first). Returns false, and
  // changes nothing, if the session had already failed.
  bool failSession(std::int32_t code, std::string_view text = {});
  bool sessionFailed() const { return lastErrno() < 0; }
  // What the media threads look at instead of m_last_errno: stopped by the
  // first failSession(), reset by resetForSession().
  const StopToken& mediaStop() const { return m_mediaStop; }
  std::string errorString() const;
  void setErrorString(std::string_view text);  // cut to 255 bytes

  // Blocks until `token` is cancelled or m_last_errno turns negative. Wakes
  // on failSession() at once and on wakeWaiters() (call it after cancelling).
  void waitForEnd(const CancelToken& token);
  // The same for at most `limit` (steady clock): true when it ended, false
  // when the time ran out first.
  bool waitForEndFor(const CancelToken& token, std::chrono::milliseconds limit);
  void wakeWaiters();

  // Start of a session (live: kStreamLive, playback: kStreamPlayback); see the
  // header comment. Driver thread, while no receive or send thread runs.
  void resetForSession(StreamKind kind);

  // --- per-channel records, under m_mutex ---
  template <class F>
  decltype(auto) withChannel(int ch, F&& f) {
    std::lock_guard lock(m_mutex);
    return f(m_channels.at(static_cast<std::size_t>(ch)));
  }
  template <class F>
  decltype(auto) withChannel(int ch, F&& f) const {
    std::lock_guard lock(m_mutex);
    return f(m_channels.at(static_cast<std::size_t>(ch)));
  }

  // Copies and small updates most threads need.
  tLOGIN_PARAM loginParam(int ch) const;
  // max_channel of channel 0's login record, at most 16.
  int maxChannel() const;
  // The channel's DVR clock (tv_sec of m_searchParam): written by the receive
  // loops from RTCP sender reports, read by the panel's clock.
  std::int32_t dvrTime(int ch) const;
  void setDvrTime(int ch, std::int32_t sec);
  tKEEP_ALIVE keepalive(int ch) const;
  void clearKeepalives();

  // The DVR's status of a channel (channel_status.h). The listener hears of
  // every change, from the thread that read the reply (a receive loop);
  // publishStatus() is called by the reply reader after a keep-alive reply
  // or a motion event. Set the listener before the session's threads start.
  using StatusListener = std::function<void(int ch, const ChannelStatus& status)>;
  void setStatusListener(StatusListener listener) { m_statusListener = std::move(listener); }
  ChannelStatus channelStatus(int ch) const;
  void publishStatus(int ch);
  TextField session(int ch) const;
  bool getParameterListed(int ch) const;

  ChannelSender& sender(int ch) { return m_senders.at(static_cast<std::size_t>(ch)); }
  std::uint32_t rtspSeq(int ch);

  // --- whether a start runs: the session's owner thread alone ---
  void markStarting() { m_isConnected.store(true); }         // start()
  bool takeStarted() { return m_isConnected.exchange(false); }  // stop(): true once per start
  void markNotStarted() { m_isConnected.store(false); }      // the driver's thread could not start
  bool started() const { return m_isConnected.load(); }

  // --- where the DVR is ---
  int dvrPort() const { return m_dvr_port.load(); }
  // Resolved IPv4 in network order; -1 until resolved this session.
  std::int32_t deviceAddr() const { return m_device_s_addr.load(); }
  void setDeviceAddr(std::int32_t addr) { m_device_s_addr.store(addr); }
  void forgetDeviceAddr() { m_device_s_addr.store(-1); }

  // --- a channel's connection ---
  int socket(int ch) const { return m_socks.at(idx(ch)).load(); }
  void setSocket(int ch, int fd) { m_socks.at(idx(ch)).store(fd); }
  // The channel's socket, now -1 here; the caller closes it.
  int takeSocket(int ch) { return m_socks.at(idx(ch)).exchange(-1); }
  // The kind of the last request sent on the channel (kCmd*), by which its
  // next reply is read; set before the send.
  std::int32_t lastCommand(int ch) const { return m_last_command.at(idx(ch)).load(); }
  void setLastCommand(int ch, std::int32_t kind) { m_last_command.at(idx(ch)).store(kind); }
  std::int32_t exchangeLastCommand(int ch, std::int32_t kind) { return m_last_command.at(idx(ch)).exchange(kind); }
  // The channel's handshake has ended with its first PLAY reply, or with the
  // start of every channel's video (the driver for channel 0, the receive
  // loop for the others): requests from the main thread may go out on it
  // without being read as a handshake reply.
  bool isHandshakeDone(int ch) const { return m_handshakeDone.at(idx(ch)).load(); }
  void handshakeDone(int ch) { m_handshakeDone.at(idx(ch)).store(true); }
  // A further channel whose handshake missed its reply wait: its socket is
  // closed (-1) and nothing more is sent to it or read from it this session.
  bool isGivenUp(int ch) const { return m_givenUp.at(idx(ch)).load(); }
  void markGivenUp(int ch) { m_givenUp.at(idx(ch)).store(true); }
  // The video of the channels that finished their handshake has been started
  // (live) or playback paused for the first time (playback). startVideoOnce()
  // is true for the one caller that starts it.
  bool videoStarted() const { return m_videoStarted.load(); }
  bool startVideoOnce() { return !m_videoStarted.exchange(true); }
  void markVideoStarted() { m_videoStarted.store(true); }

  // --- what the DVR said ---
  // -1 until this session's DVR announces one.
  std::int32_t protVersion() const { return m_protVersion.load(); }
  void setProtVersion(std::int32_t version) { m_protVersion.store(version); }
  // Logins the DVR accepted this session; countLogin() returns the new count.
  std::uint32_t loginCount() const { return m_connect_success.load(); }
  std::uint32_t countLogin() { return m_connect_success.fetch_add(1) + 1; }
  void clearLoginCount() { m_connect_success.store(0); }
  // The result code of the last refused login (negative); 0 when none was.
  std::int32_t loginResult() const { return m_loginResult.load(); }
  void loginRefused(std::int32_t code) { m_loginResult.store(code); }
  std::uint8_t payloadType() const { return m_payload_type.load(std::memory_order_relaxed); }
  void setPayloadType(std::uint8_t type) { m_payload_type.store(type, std::memory_order_relaxed); }

  // 0 healthy, -2 network failure, -3 no valid reply (see failSession).
  std::int32_t lastErrno() const { return m_last_errno.load(); }
  // Back to healthy without a new session (resetForSession does it at a
  // start): for callers that reuse one state across exchanges.
  void resetFailure() { m_last_errno.store(0); }

  // Every channel 0..n-1 has finished its handshake or been given up.
  bool allChannelsSettled(int n) const;
  // Channels 0..n-1 that finished their handshake (not given up).
  int playingChannels(int n) const;

 private:
  // The DDNS request stops sending once the session has failed, and marks a
  // failed send or receive in the session's flag itself.
  friend DdnsLookupResult lookUpDvrAddress(SessionState& state, const DdnsConfig& ddns, std::size_t checkLength);

  static std::size_t idx(int ch) { return static_cast<std::size_t>(ch); }

  std::atomic<std::int32_t> m_dvr_port{kDefaultDvrPort};
  std::atomic<std::int32_t> m_device_s_addr{-1};
  std::atomic<bool> m_isConnected{false};
  std::atomic<std::int32_t> m_last_errno{0};
  std::atomic<std::int32_t> m_protVersion{-1};
  std::atomic<std::uint32_t> m_connect_success{0};
  std::atomic<std::uint8_t> m_payload_type{0};
  std::array<std::atomic<int>, kChannels> m_socks;
  std::array<std::atomic<std::int32_t>, kChannels> m_last_command;
  std::array<std::atomic<bool>, kChannels> m_handshakeDone;
  std::array<std::atomic<bool>, kChannels> m_givenUp;
  std::atomic<bool> m_videoStarted{false};
  std::atomic<std::int32_t> m_loginResult{0};

  mutable std::mutex m_mutex;
  StopToken m_mediaStop;
  std::condition_variable m_endCv;  // waitForEnd(), with m_mutex
  TextField m_dvr_addr{};
  TextField m_dvr_id{};
  TextField m_dvr_pwd{};
  std::optional<DnsConfig> m_dnsChoice;
  std::array<char, 256> m_errorString{};
  std::array<ChannelRecords, kChannels> m_channels;
  StatusListener m_statusListener;
  std::array<ChannelSender, kChannels> m_senders;
};

}  // namespace vyx
