#include "playback/playback_session.h"

#include <thread>

#include "common/log.h"
#include "media/media_pipeline.h"
#include "playback/playback_driver_policy.h"
#include "playback/playback_reply_handler.h"
#include "playback/playback_requests.h"
#include "playback/playback_state.h"
#include "playback/search_render_threads.h"
#include "session/dvr_session.h"
#include "session/keepalive_loop.h"
#include "session/live_receive_loop.h"
#include "session/session_driver.h"

namespace vyx {
namespace {

// Without decoding nobody waits for a picture, so the receive loop gathers
// (LiveReceiveLoop::setGatherInterval): at 25-30 fps each wake-up then finds
// about one frame of every channel, some 30 wake-ups a second for 16
// channels instead of one per frame. Short enough that the socket buffers
// (64 KiB asked, twice that given) hold what a channel sends meanwhile at
// well over 10 Mbit/s; a larger burst is read on without waiting.
constexpr std::chrono::milliseconds kNoDecodeGather{30};

MediaPipeline::Options mediaOptions(bool decode) {
  MediaPipeline::Options o;
  // Without decoding, nothing would read the stream buffers.
  o.depacketizer.store_frames = decode;
  // The decode-and-draw threads wait for stores, so the receive thread need
  // not pause after every stored frame to let them run.
  o.depacketizer.store_pause = std::chrono::microseconds(0);
  o.frozenNotice = ChannelNotice::NoRecording;
  return o;
}

KeepAliveLoop::Texts sendLoopTexts() {
  return {"search-send", "searchSendProc", "searchSendThread End", true};
}

int decodeThreads(const PlaybackSessionOptions& o) {
  if (!o.decode) return 0;
  if (o.decodeThreads > 0) return o.decodeThreads;
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

// The parts of one playback session, in the order they are built; the
// driver, declared last, is stopped first.
struct PlaybackSession::Impl {
  Impl(PlaybackSession& owner, PlaybackPanelPort& panel, PlaybackSessionOptions options)
      : panel(panel),
        media(panel, session.state().mediaStop(), mediaOptions(options.decode)),
        keepAlive(session, sendLoopTexts()),
        requests(session, "search-req"),
        replies(session, panel, play, [this] { allPlaying(); }),
        receive(session, media, replies, "search-recv"),
        render(media, panel, play, decodeThreads(options)),
        driver({session, media, receive, keepAlive, requests, panel}, options.ddns,
               playbackDriverPolicy(render, play, panel, [this] { allPlaying(); })),
        owner(owner) {
    if (!options.decode) receive.setGatherInterval(kNoDecodeGather);
    session.setReplyWait(options.replyWait);
    session.setDnsConfig(std::move(options.dns));
    session.state().setStatusListener(
        [&panel](int ch, const ChannelStatus& status) { panel.showChannelStatus(ch, status); });
  }

  // Every channel is logged in and playing: pause, and keep the connections
  // alive from now on.
  void allPlaying() {
    owner.searchTransfer(play::kPaused, 0, 0);
    keepAlive.startTcpSendThread();
  }

  PlaybackPanelPort& panel;
  DvrSession session;
  PlaybackState play;
  MediaPipeline media;
  KeepAliveLoop keepAlive;
  PlaybackRequestQueue requests;
  PlaybackReplyHandler replies;
  LiveReceiveLoop receive;
  SearchRenderThreads render;
  SessionDriver driver;
  PlaybackSession& owner;
  std::mutex transferMutex;  // one searchTransfer at a time: state and queue in the same order
};

PlaybackSession::PlaybackSession(PlaybackPanelPort& panel, PlaybackSessionOptions options)
    : impl_(std::make_unique<Impl>(*this, panel, std::move(options))) {}

PlaybackSession::~PlaybackSession() {
  stopAndWait();
}

void PlaybackSession::start(const ConnectParams& params) {
  VYX_LOG(Playback, "set connect");
  impl_->session.state().markStarting();
  impl_->driver.start(params);
}

void PlaybackSession::stop() {
  if (!impl_->session.state().takeStarted()) return;
  impl_->driver.cancel();
}

void PlaybackSession::stopAndWait() {
  stop();
  impl_->driver.stop();
}

void PlaybackSession::searchTransfer(int code, std::int64_t time, std::uint32_t channelMask) {
  if (time != 0) VYX_LOG(Playback, "search transfer : time = %lu", static_cast<unsigned long>(time));
  const SessionState& state = impl_->session.state();
  // Channels without a connection are left out of the mask.
  for (int ch = 0; ch < kChannels; ++ch)
    if (state.socket(ch) == -1) channelMask &= ~(1u << ch);
  {
    std::lock_guard lock(impl_->transferMutex);
    const int current = impl_->play.exchangeSpeed(code);
    impl_->requests.push(SearchTransferRequest{0, code, play::wireCommand(code, current), time, channelMask});
    // While it plays on, a channel of the mask that sends nothing is frozen;
    // paused, stopped or stepping, none is.
    for (int ch = 0; ch < kChannels; ++ch) {
      if (play::speedButtonsEnabled(code) && (channelMask & (1u << ch)))
        impl_->media.watchdog.arm(ch);
      else
        impl_->media.watchdog.disarm(ch);
    }
  }
  impl_->play.clearTimes();
  impl_->panel.onPlayState(code);
}

int PlaybackSession::currPlaySpeed() const {
  return impl_->play.speed();
}

void PlaybackSession::logDate(std::int64_t monthStart) {
  VYX_LOG(Playback, "ASK LOG DATE : %lu", static_cast<unsigned long>(monthStart));
  impl_->requests.push(LogDateRequest{0, monthStart});
}

void PlaybackSession::logTimeLine(std::int64_t dayStart) {
  VYX_LOG(Playback, "ASK LOG TIMELINE : %lu", static_cast<unsigned long>(dayStart));
  impl_->requests.push(TimeLineRequest{0, dayStart});
}

std::int32_t PlaybackSession::playbackTime(int channel) const {
  return impl_->play.time(channel);
}

void PlaybackSession::setPlaybackTime(int channel, std::int32_t seconds) {
  impl_->play.setTime(channel, seconds);
}

bool PlaybackSession::channelConnected(int channel) const {
  if (!SessionState::validChannel(channel)) return false;
  return impl_->session.state().socket(channel) != -1;
}

LoginInfo PlaybackSession::loginInfo() const {
  const tLOGIN_PARAM p = impl_->session.state().loginParam(0);
  return LoginInfo{p.device_type, p.oem_type, p.max_channel, p.user_rights, p.web_port};
}

std::string PlaybackSession::dvrAddress() const {
  return impl_->session.state().dvrAddr();
}

ChannelStatus PlaybackSession::channelStatus(int channel) const {
  if (!SessionState::validChannel(channel)) return {};
  return impl_->session.state().channelStatus(channel);
}

std::string PlaybackSession::endText() const {
  return impl_->driver.endText();
}

SessionEnd PlaybackSession::end() const {
  return impl_->driver.end();
}

bool PlaybackSession::idle() const {
  return impl_->driver.finished();
}

PlaybackSessionCounters PlaybackSession::counters() const {
  PlaybackSessionCounters c;
  for (int ch = 0; ch < kChannels; ++ch) {
    const auto i = static_cast<std::size_t>(ch);
    c.keepAlivesSent[i] = impl_->keepAlive.keepAlivesSent(ch);
    c.picturesDrawn[i] = impl_->media.stats.ch[i].pictures_rendered.load(std::memory_order_relaxed);
  }
  c.searchTransfersSent = impl_->requests.sentWhole<SearchTransferRequest>();
  c.sessionsStarted = impl_->driver.sessionsStarted();
  c.decodersMade = impl_->render.decodersMade();
  return c;
}

const MediaStats& PlaybackSession::mediaStats() const {
  return impl_->media.stats;
}

FrameTaps& PlaybackSession::frameTaps() {
  return impl_->media.depacketizer.taps();
}

}  // namespace vyx
