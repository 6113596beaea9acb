// What the playback panel asks of its playback session, and what the session
// reports back. Implemented by the playback session of this library; the Qt
// playback panel (SearchDialog), the probe and the tests hold one.
//
// All PlaybackSessionControl calls return at once and may be made from the
// main thread: requests that go to the DVR are queued on the session's sending
// side, in order, with the same bytes as a direct send.
#pragma once
#include <cstdint>
#include <string>

#include "session/panel_port.h"
#include "session/session_control.h"

namespace vyx {

// What a playback session reports to its panel, on top of the live panel's
// status text and connection states. Every method may be called from any
// session thread; the Qt panel posts each call to the main thread.
class PlaybackPanelPort : public PanelPort {
 public:
  // REPLY_STORLOGDATE on channel 0: bit i set = day i + 1 of the month asked
  // by logDate() holds recordings (onLogDate:).
  virtual void onLogDate(std::uint32_t dayMask) = 0;
  // REPLY_STORLOGINFO on channel 0: the daylight-saving window of the day
  // asked by logTimeLine(), seconds since 1970 on the DVR's wall clock
  // (onTimeLine::).
  virtual void onTimeLine(std::int64_t dlsBegin, std::int64_t dlsEnd) = 0;
  // searchTransfer() changed the play state (from the panel, or the first
  // pause that the receive loop sends once every channel is logged in): the
  // panel shows the code's text and enables its buttons by it.
  virtual void onPlayState(int code) = 0;
};

class PlaybackSessionControl {
 public:
  virtual ~PlaybackSessionControl() = default;
  // Same contract as LiveSessionControl::start/stop/stopAndWait: every start()
  // is answered by exactly one ConnState::Idle report after its end text.
  virtual void start(const ConnectParams& params) = 0;
  virtual void stop() = 0;  // returns within a quarter of a second
  virtual void stopAndWait() = 0;
  virtual SessionEnd end() const = 0;  // as LiveSessionControl::end

  // searchTransfer:: — ASK_SEARCHTRANSFER on channel 0 with the play-state
  // `code` and start `time` (0 = none), old or new record by the DVR's
  // protocol version, with the same-play rule (code 1 while already at 1 sends
  // cmd 0). `channelMask` is the panel's m_displayChannelMask; channels without
  // a connection are left out of it (new form). Then currPlaySpeed() = code,
  // every channel's playback time is set to 0, and onPlayState(code) is
  // reported. Any thread; the send is queued.
  virtual void searchTransfer(int code, std::int64_t time, std::uint32_t channelMask) = 0;
  // The play state last requested (currPlaySpeed); any thread.
  virtual int currPlaySpeed() const = 0;

  // logDate: — ASK_STORLOGDATE for the month starting at `monthStart`.
  virtual void logDate(std::int64_t monthStart) = 0;
  // logTimeLine: — ASK_STORLOGINFO for the day starting at `dayStart`.
  virtual void logTimeLine(std::int64_t dayStart) = 0;

  // tv_sec of the channel's m_searchParam: the recorded time being played,
  // from the sender reports (daylight-saving hour applied); 0 = none yet.
  virtual std::int32_t playbackTime(int channel) const = 0;
  virtual void setPlaybackTime(int channel, std::int32_t seconds) = 0;

  virtual bool channelConnected(int channel) const = 0;
  virtual LoginInfo loginInfo() const = 0;
  virtual std::string dvrAddress() const = 0;
  // As LiveSessionControl's.
  virtual const MediaStats* streamStats() const { return nullptr; }
  virtual ChannelStatus channelStatus(int /*channel*/) const { return {}; }
};

}  // namespace vyx
