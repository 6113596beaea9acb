// What the viewer panel asks of its live session. Implemented by the live
// session of the session library; the Qt panel holds one. All calls are made
// on the main thread and return at once: requests that go to the DVR are
// queued on the session's sending side, in order, so a DVR that stops taking
// data can never freeze the window.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "session/channel_status.h"
#include "session/session_end.h"
#include "sites/dns_resolver.h"

namespace vyx {

class FrameTaps;
struct MediaStats;

struct ConnectParams {
  std::string address;  // dotted IPv4, host name or DDNS name, as typed
  int port = 5445;
  std::string id;
  std::string password;
  // Who resolves the DVR's name and the DDNS service's for this start (the
  // window's Options > DNS Server); none: the session's own settings.
  std::optional<DnsConfig> dns;
};

// Channel 0's login record as the DVR reported it.
struct LoginInfo {
  int device_type = 0;
  int oem_type = 0;
  int max_channel = 0;
  int user_rights = 0;
  int web_port = 0;
};

class LiveSessionControl {
 public:
  virtual ~LiveSessionControl() = default;
  // Starts the session driver with these settings (Connect pressed while idle).
  // Every start() is answered by exactly one ConnState::Idle report, after its
  // end text, once its teardown has finished (failed, stopped or lost); the
  // panel calls start() again only after that report.
  virtual void start(const ConnectParams& params) = 0;
  // Asks the session to end (Disconnect). Returns within a quarter of a second;
  // the teardown finishes on the session's threads and reports Idle and the
  // end text through the panel port. With no start running it does nothing
  // and reports nothing.
  virtual void stop() = 0;
  // Ends the session and waits until every session thread has finished.
  virtual void stopAndWait() = 0;
  // How the last start ended; reason None before its Idle report. Read on
  // the main thread once that report has arrived.
  virtual SessionEnd end() const = 0;
  // ASK_LIVETRANSFER for one channel with `video` 1 (send) or 0 (stop).
  virtual void requestLiveTransfer(int channel, bool video) = 0;
  // ASK_PTZCONTROL for one channel.
  virtual void requestPtz(int channel, int command, int value) = 0;
  // True while the channel has an open connection.
  virtual bool channelConnected(int channel) const = 0;
  virtual LoginInfo loginInfo() const = 0;
  // DVR clock of a channel (seconds since 1970, shown as UTC); 0 = none yet.
  virtual std::int32_t dvrTime(int channel) const = 0;
  // The address the session connected to (after a DDNS lookup, the DVR's).
  virtual std::string dvrAddress() const = 0;
  // The per-channel frame sinks of the session's media path (recording);
  // none for a session that has no media path.
  virtual FrameTaps* recordingTaps() { return nullptr; }
  // The counters of the session's media path (StreamHealth reads them);
  // none for a session that has no media path. They live as long as the
  // session object.
  virtual const MediaStats* streamStats() const { return nullptr; }
  // The DVR's status of a channel as last heard this session.
  virtual ChannelStatus channelStatus(int /*channel*/) const { return {}; }
};

}  // namespace vyx
