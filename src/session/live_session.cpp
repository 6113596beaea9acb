/*
 * Assembles one live session from its parts and forwards the panel's calls to them. start marks
 * the state starting and hands the parameters to the driver; stop cancels only when a start can be
 * taken, and stopAndWait, which the destructor also runs, then waits on the driver. Transfer and
 * PTZ requests go onto a queue, while the queries read SessionState and turn an invalid channel
 * into false, 0 or an empty status.
 */
#include "session/live_session.h"

#include "common/log.h"
#include "media/media_pipeline.h"
#include "session/dvr_session.h"
#include "session/keepalive_loop.h"
#include "session/live_driver_policy.h"
#include "session/live_receive_loop.h"
#include "session/live_requests.h"
#include "session/session_driver.h"

namespace vyx {
namespace {

MediaPipeline::Options mediaOptions() {
  MediaPipeline::Options o;
  // The decoders wait on their stream buffer's wake-up event, so the receive
  // thread need not pause after every stored frame to let them run.
  o.depacketizer.store_pause = std::chrono::microseconds(0);
  return o;
}

}  // namespace

// The parts of one live session, in the order they are built; the driver,
// declared last, is stopped first.
struct LiveSession::Impl {
  // Initializers run in declaration order: media already uses session.state(), so session must
  // stay declared first. The driver gets references to every other part and the live policy.
  Impl(PanelPort& panel, LiveSessionOptions options)
      : media(panel, session.state().mediaStop(), mediaOptions()),
        keepAlive(session),
        requests(session),
        receive(session, media, keepAlive),
        driver({session, media, receive, keepAlive, requests, panel}, options.ddns,
               liveDriverPolicy(session, media, keepAlive)) {
    // Host names go to the resolver of the session's DNS settings, unless a
    // start chooses another.
    session.setReplyWait(options.replyWait);
    session.setDnsConfig(std::move(options.dns));
    // The listener captures the panel by reference and passes each channel status change straight
    // on to it.
    session.state().setStatusListener(
        [&panel](int ch, const ChannelStatus& status) { panel.showChannelStatus(ch, status); });
  }

  DvrSession session;
  MediaPipeline media;
  KeepAliveLoop keepAlive;
  LiveRequestQueue requests;
  LiveReceiveLoop receive;
  SessionDriver driver;
};

LiveSession::LiveSession(PanelPort& panel, LiveSessionOptions options)
    : impl_(std::make_unique<Impl>(panel, std::move(options))) {}

LiveSession::~LiveSession() {
  stopAndWait();
}

void LiveSession::start(const ConnectParams& params) {
  VYX_LOG(Session, "set connect");
  impl_->session.state().markStarting();
  impl_->driver.start(params);
}

void LiveSession::stop() {
  // A stop with no start to take returns here without cancelling the driver.
  if (!impl_->session.state().takeStarted()) return;
  impl_->driver.cancel();
}

void LiveSession::stopAndWait() {
  stop();
  // driver.stop() runs even when stop() returned early, so this still waits after an earlier plain
  // stop().
  impl_->driver.stop();
}

void LiveSession::requestLiveTransfer(int channel, bool video) {
  // A channel whose video is stopped on purpose is not frozen.
  if (!video)
    impl_->media.watchdog.disarm(channel);
  else if (channelConnected(channel))
    impl_->media.watchdog.arm(channel);
  // The request is queued whether or not the channel is connected; only the watchdog arming
  // depends on that.
  impl_->requests.push(LiveTransferRequest{channel, video});
}

void LiveSession::requestPtz(int channel, int command, int value) {
  impl_->requests.push(PtzRequest{channel, command, value});
}

bool LiveSession::channelConnected(int channel) const {
  if (!SessionState::validChannel(channel)) return false;
  // A socket of -1 marks a channel without a connection.
  return impl_->session.state().socket(channel) != -1;
}

LoginInfo LiveSession::loginInfo() const {
  // The login data comes from channel 0's record only.
  const tLOGIN_PARAM p = impl_->session.state().loginParam(0);
  return LoginInfo{p.device_type, p.oem_type, p.max_channel, p.user_rights, p.web_port};
}

std::int32_t LiveSession::dvrTime(int channel) const {
  if (!SessionState::validChannel(channel)) return 0;
  return impl_->session.state().dvrTime(channel);
}

std::string LiveSession::dvrAddress() const {
  return impl_->session.state().dvrAddr();
}

ChannelStatus LiveSession::channelStatus(int channel) const {
  if (!SessionState::validChannel(channel)) return {};
  return impl_->session.state().channelStatus(channel);
}

std::string LiveSession::endText() const {
  return impl_->driver.endText();
}

SessionEnd LiveSession::end() const {
  return impl_->driver.end();
}

bool LiveSession::idle() const {
  return impl_->driver.finished();
}

LiveSessionCounters LiveSession::counters() const {
  LiveSessionCounters c;
  // Copies the keep-alive counts for channels 0 to kChannels-1, one entry per channel.
  for (int ch = 0; ch < kChannels; ++ch)
    c.keepAlivesSent[static_cast<std::size_t>(ch)] = impl_->keepAlive.keepAlivesSent(ch);
  c.keepAliveLongestInterval = impl_->keepAlive.longestInterval();
  c.sessionsStarted = impl_->driver.sessionsStarted();
  return c;
}

const MediaStats& LiveSession::mediaStats() const {
  return impl_->media.stats;
}

FrameTaps& LiveSession::frameTaps() {
  return impl_->media.depacketizer.taps();
}

}  // namespace vyx
