/*
 * Runs the media thread of one connection. run() wakes at each frame tick, or earlier when
 * pushMotion() or pushSearch() queue work under mutex_. It sends the queued motion events and
 * applies search commands. At a due tick it sends either a sender report and the next live clip
 * frame (sendFrame, then sendUnit) or, on a playback connection, the recorded frame
 * PlaybackStreamer picks (sendRecorded). sendUnit packetizes each video unit and adds the media
 * faults claimed from ctx_.faults, timed from videoStartUs_. The StreamState flags shared with the
 * receive thread decide what goes out, and clearing streaming makes the next start reload the clip
 * at frame 0.
 */
#include "media_streamer.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "common/log.h"
#include "file_clip.h"
#include "test_pattern.h"

namespace vyx::dvrsim {
namespace {

// In live mode sender reports go out at this interval, the first one at the first due tick after
// PLAY.
constexpr std::int64_t kSenderReportPeriodUs = 1000000;

// True when some NAL is longer than the MTU, so that the packetizer must split it into FU-A
// fragments.
bool hasFragmentedNal(const ClipFrame& f, int mtu) {
  for (const auto& nal : f.nals)
    if (nal.size() > static_cast<std::size_t>(mtu)) return true;
  return false;
}

}  // namespace

// Every RTP identity (video SSRC and first sequence number, timestamp bases, audio SSRC and
// sequence) is drawn from ctx.sessions.random() for this connection. The garbage seed is forced
// odd. playback_ is anchored at the start of the DVR clock's current day.
MediaStreamer::MediaStreamer(int connection, ServerContext& ctx, SocketWriter& writer, StreamState& state,
                             std::function<void()> onReset)
    : connection_(connection),
      ctx_(ctx),
      writer_(writer),
      state_(state),
      onReset_(std::move(onReset)),
      control_(ctx.options),
      packetizer_(ctx.sessions.random(), static_cast<std::uint16_t>(ctx.sessions.random()), ctx.options.mtu,
                  ctx.options.stapA),
      timestampBase_(ctx.sessions.random()),
      audioSsrc_(ctx.sessions.random()),
      audioSequence_(static_cast<std::uint16_t>(ctx.sessions.random())),
      audioTimestamp_(ctx.sessions.random()),
      garbageSeed_(ctx.sessions.random() | 1),
      playback_(ctx.recordings, ctx.options.fps, dayStart(ctx.clock.nowMicros() / 1000000)) {}

MediaStreamer::~MediaStreamer() {
  stop();
}

void MediaStreamer::start() {
  thread_ = std::thread([this] { run(); });
}

void MediaStreamer::stop() {
  {
    std::lock_guard lock(mutex_);
    // The flag is set under the lock so that the wait predicate in run() sees it either before it
    // sleeps or on the notify.
    stop_ = true;
  }
  wake_.notify_all();
  // The thread is joinable only between start() and the first join, so the destructor's second
  // stop() returns at once.
  if (thread_.joinable()) thread_.join();
}

void MediaStreamer::pushMotion(std::uint16_t mask) {
  {
    std::lock_guard lock(mutex_);
    motions_.push_back(mask);
  }
  wake_.notify_all();
}

void MediaStreamer::pushSearch(const SearchCommand& command) {
  {
    std::lock_guard lock(mutex_);
    searches_.push_back(command);
  }
  wake_.notify_all();
}

bool MediaStreamer::loadRecordingClip() {
  // Only the first call looks the clip up; later calls return the earlier outcome, including a
  // miss.
  if (recordingClipTried_) return recordingClip_ != nullptr;
  recordingClipTried_ = true;
  const int channel = state_.channel.load();
  // A channel that is still -1 (before DESCRIBE) plays channel 0's recording.
  recordingClip_ = ctx_.recordingClips.get(channel < 0 ? 0 : channel);
  if (!recordingClip_) VYX_LOG(Sim, "conn %d: no recording clip for channel %d, no playback", connection_, channel);
  return recordingClip_ != nullptr;
}

bool MediaStreamer::sendRecorded(const PlaybackStreamer::Frame& f, std::int64_t now, std::int64_t t0) {
  // A first load may encode the clip and take a while, so now is read again to keep timestamps and
  // fault times current.
  if (!recordingClipTried_ && loadRecordingClip()) now = monotonicMicros();
  // Without a recording clip, frames are skipped but true keeps the media thread going.
  if (!recordingClip_) return true;
  const std::int64_t second = playback_.second(f.position);
  const int inSecond = playback_.frameInSecond(f.position);
  const int index = testpattern::recordingFrameIndex(second, inSecond, ctx_.options.fps);
  // A position whose frame index falls outside the clip sends nothing and is not a failure.
  if (index < 0 || static_cast<std::size_t>(index) >= recordingClip_->frames.size()) return true;
  // RTP time follows the wall clock, so that it only grows whatever the direction of play.
  const std::uint32_t rtpNow = timestampBase_ + static_cast<std::uint32_t>((now - t0) * 9 / 100);
  // The report's NTP time is the recorded second plus DvrClock::kNtpUnixOffset, with the frame's
  // place in that second as the fraction. At 25 fps, frame 5 gives (5 << 32) / 25 = 858993459, a
  // fifth of a second. The RTP time beside it is the wall-clock one.
  if (f.report) {
    const std::uint32_t ntpSeconds = static_cast<std::uint32_t>(second + DvrClock::kNtpUnixOffset);
    const std::uint32_t fraction =
        static_cast<std::uint32_t>((static_cast<std::uint64_t>(inSecond) << 32) / ctx_.options.fps);
    auto sr = senderReport(packetizer_.ssrc(), ntpSeconds, fraction, rtpNow, packetizer_.packetCount(),
                           packetizer_.octetCount());
    if (!writer_.write(sr.data(), sr.size())) return false;
  }
  if (!state_.streaming.load()) {
    videoStartUs_ = now;  // the reference moment of the media faults
    state_.streaming = true;
  }
  return sendUnit(recordingClip_->frames[static_cast<std::size_t>(index)], index, now, rtpNow);
}

bool MediaStreamer::sendMotion(std::uint16_t mask) {
  // An RTSP reply carrying the "VYXV" body, as a DVR pushes it on a running connection.
  auto body = control_.motionEvent(mask, state_.session.load());
  // The pushed reply carries the CSeq of the connection's last request, read from state_.
  std::string head = "RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(state_.lastCseq.load()) +
                     "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  std::vector<std::uint8_t> bytes(head.begin(), head.end());
  bytes.insert(bytes.end(), body.begin(), body.end());
  VYX_LOG(Sim, "conn %d ch %d: motion event 0x%04x", connection_, state_.channel.load(), mask);
  return writer_.write(bytes.data(), bytes.size());
}

bool MediaStreamer::sendFrame(std::int64_t now, std::uint32_t timestamp) {
  // A failed or cut video write skips the audio and leaves position_ where it was.
  if (!sendUnit(clip_->frames[static_cast<std::size_t>(position_)], position_, now, timestamp)) return false;
  if (state_.audioSetUp.load() && ctx_.options.audio) {
    // PCMU silence covering one video frame.
    std::size_t samples = static_cast<std::size_t>(8000 / ctx_.options.fps);
    // One static buffer of 8000 silent bytes serves every rate, since samples = 8000 / fps is at
    // most 8000. At 25 fps each packet takes 320 bytes and moves the audio timestamp on by 320 at
    // 8 kHz.
    static const std::vector<std::uint8_t> kSilence(8000, 0xff);
    audioBytes_.clear();
    appendRtpPacket(audioBytes_, 2, kAudioPayloadType, false, audioSequence_++, audioTimestamp_, audioSsrc_,
                    kSilence.data(), samples);
    audioTimestamp_ += static_cast<std::uint32_t>(samples);
    if (!writer_.write(audioBytes_.data(), audioBytes_.size())) return false;
  }
  position_ = (position_ + 1) % static_cast<int>(clip_->frames.size());
  return true;
}

bool MediaStreamer::sendUnit(const ClipFrame& frame, int index, std::int64_t now, std::uint32_t timestamp) {
  const int channel = state_.channel.load();
  // Fault times count from videoStartUs_, the moment the current video started.
  const long long elapsedMs = (now - videoStartUs_) / 1000;
  frameBytes_.clear();

  // Garbage between frames: bytes that start no unit ("$" and "R" left out).
  if (now < garbageUntilUs_ || [&] {
        // The claim runs only once an earlier garbage window has ended. A claimed fault then puts
        // garbage before each unit for forMs, and only after that can a new claim be made.
        auto f = ctx_.faults.claim(FaultKind::Garbage, channel, elapsedMs);
        if (f) garbageUntilUs_ = now + static_cast<std::int64_t>(f->forMs) * 1000;
        return f.has_value();
      }()) {
    // Between 1 and 32 bytes, their count taken from the seed before it advances.
    std::size_t n = 1 + garbageSeed_ % 32;
    for (std::size_t i = 0; i < n; ++i) {
      // A linear congruential step; bits 16 to 23 of the new state become the byte.
      garbageSeed_ = garbageSeed_ * 1103515245u + 12345u;
      std::uint8_t b = static_cast<std::uint8_t>(garbageSeed_ >> 16);
      frameBytes_.push_back(b == '$' || b == 'R' ? 0 : b);
    }
  }

  RtpPacketizer::Faults faults;
  // Fragmentation is checked first, so the FuaNoEnd fault is only claimed by a frame that really
  // has FU-A fragments.
  if (hasFragmentedNal(frame, ctx_.options.mtu) && ctx_.faults.claim(FaultKind::FuaNoEnd, channel, elapsedMs))
    faults.omitFuaEnd = true;
  if (ctx_.faults.claim(FaultKind::SeqGap, channel, elapsedMs)) faults.dropMiddlePacket = true;
  // The reset fault is claimed before packetizing but acted on after it, so the cut lands inside
  // this frame's packets.
  bool reset = ctx_.faults.claim(FaultKind::ResetMidFrame, channel, elapsedMs).has_value();

  // Offset where this frame's interleaved packets begin, after any garbage bytes.
  std::size_t packetsStart = frameBytes_.size();
  auto r = packetizer_.packetize(frame, timestamp, faults, frameBytes_);
  if (r.fuaEndOmitted)
    VYX_LOG(Sim, "conn %d ch %d: frame %d sent without its FU-A end", connection_, channel, index);
  if (r.packetDropped) VYX_LOG(Sim, "conn %d ch %d: frame %d lost a packet", connection_, channel, index);

  if (reset) {
    // Cut in the middle of the frame's middle packet, then abort the connection.
    std::size_t at = packetsStart;
    // Each interleaved packet is '$', a channel byte and a big-endian 16-bit length, followed by
    // that many bytes. Skipping packets / 2 of them reaches the middle one, for example the third
    // of five.
    for (int k = 0; k < r.packets / 2; ++k) at += 4 + getBe16(frameBytes_.data() + at + 2);
    // The cut keeps the middle packet's 4-byte header and half of its payload; any garbage before
    // the packets is sent too.
    std::size_t cut = at + 4 + getBe16(frameBytes_.data() + at + 2) / 2;
    VYX_LOG(Sim, "conn %d ch %d: reset after %zu of %zu bytes of frame %d", connection_, channel, cut,
            frameBytes_.size(), index);
    // A cut frame is never counted in the journal, and returning false ends the media thread.
    writer_.write(frameBytes_.data(), cut);
    writer_.seal();
    onReset_();
    return false;
  }
  if (!writer_.write(frameBytes_.data(), frameBytes_.size())) return false;
  // Only fully written units are counted, stamped with the time after the write.
  ctx_.journal.frameSent(connection_, channel, index, timestamp, frameBytes_.size(), monotonicMicros());
  return true;
}

void MediaStreamer::run() {
  char name[16];
  // Thread names hold at most 15 characters plus NUL, and the modulo keeps "connNNN-tx" within
  // that.
  std::snprintf(name, sizeof name, "conn%02d-tx", connection_ % 1000);
  pthread_setname_np(pthread_self(), name);

  const DvrSimOptions& o = ctx_.options;
  const std::int64_t t0 = monotonicMicros();
  std::int64_t tick = 0;  // frame ticks since t0
  // lastMotionUs starts at t0, so the first --motion event waits one full period.
  std::int64_t lastReportUs = 0, lastMotionUs = t0;
  bool reported = false;
  for (;;) {
    // The deadline of the current tick: at 25 fps, tick 10 is due 400000 µs after t0.
    const std::int64_t due = t0 + tick * 1000000 / o.fps;
    std::vector<std::uint16_t> motions;
    std::vector<SearchCommand> searches;
    {
      std::unique_lock lock(mutex_);
      // Sleeps until the tick is due, or earlier when stop(), pushMotion() or pushSearch() notify.
      // A deadline already past waits zero.
      wake_.wait_for(lock, std::chrono::microseconds(std::max<std::int64_t>(0, due - monotonicMicros())),
                     [&] { return stop_ || !motions_.empty() || !searches_.empty(); });
      if (stop_) break;
      // The queues are taken under the lock but handled after it, so socket writes never hold
      // mutex_ against the threads that push.
      motions.swap(motions_);
      searches.swap(searches_);
    }
    for (auto m : motions)
      if (!sendMotion(m)) return;
    // The recording clip is loaded (or encoded, which takes a while) as soon
    // as the playback connection plays, before any command counts frames:
    // a channel that is still encoding starts late.
    if (state_.playback.load() && state_.playing.load() && !recordingClipTried_) loadRecordingClip();
    for (const auto& c : searches) {
      const std::int64_t at = monotonicMicros();
      // A step that a search command yields is sent at once, outside the tick schedule.
      auto step = playback_.apply(c, state_.channel.load(), at);
      if (!playback_.playing()) state_.streaming = false;
      if (step && state_.playing.load() && !sendRecorded(*step, at, t0)) return;
    }
    std::int64_t now = monotonicMicros();
    // An early wakeup has served its queues; the frame still waits for its due time.
    if (now < due) continue;
    // Frame times follow the clock: after a stall (a blocked write, a clip
    // being encoded) skip ahead rather than burst.
    const std::int64_t frameUs = 1000000 / o.fps;
    // At 25 fps (40000 µs a frame), suppose now is 1030000 µs after t0 and the due time was
    // 900000. That is more than two frames late, so tick becomes 1030000 * 25 / 1000000 + 1 = 26
    // and the next frame is due at 1040000.
    tick = now - due > 2 * frameUs ? (now - t0) * o.fps / 1000000 + 1 : tick + 1;
    // A silent period skips the whole tick: no reports, motion or frames.
    if (state_.silentAt(now)) continue;

    const bool running = state_.playing.load() || state_.loggedIn.load();
    // The --motion mask is repeated every motionPeriodMs while the connection plays or is logged
    // in.
    if (o.motionMask && running && now - lastMotionUs >= static_cast<std::int64_t>(o.motionPeriodMs) * 1000) {
      lastMotionUs = now;
      if (!sendMotion(*o.motionMask)) return;
    }
    // The scripted motion mask, whenever it changes (and when the connection
    // starts running while some channel has motion).
    if (ctx_.status.scriptsMotion() && running) {
      const std::uint16_t mask = ctx_.status.motionMask(now);
      // scriptedMotion_ starts at 0, so a non-zero mask is sent at the first running tick.
      if (mask != scriptedMotion_ && !sendMotion(mask)) return;
      scriptedMotion_ = mask;
    }
    if (!state_.playing.load()) {
      // Clearing streaming makes the next PLAY restart the clip at frame 0.
      state_.streaming = false;
      continue;
    }
    // Playback connections take the tick's recorded frame, if there is one, and never reach the
    // live code below.
    if (state_.playback.load()) {
      if (auto f = playback_.tick(state_.channel.load(), now)) {
        if (!sendRecorded(*f, now, t0)) return;
      } else if (!playback_.playing()) {
        state_.streaming = false;
      }
      continue;
    }
    // Elapsed microseconds times 9/100 gives 90 kHz units, so one second adds 90000.
    const std::uint32_t rtpNow = timestampBase_ + static_cast<std::uint32_t>((now - t0) * 9 / 100);
    // A report goes out at the first due tick after PLAY and then once a second, stamped with the
    // DVR clock's NTP time.
    if (!reported || now - lastReportUs >= kSenderReportPeriodUs) {
      reported = true;
      lastReportUs = now;
      std::uint32_t sec, frac;
      ctx_.clock.ntpNow(&sec, &frac);
      auto sr = senderReport(packetizer_.ssrc(), sec, frac, rtpNow, packetizer_.packetCount(),
                             packetizer_.octetCount());
      if (!writer_.write(sr.data(), sr.size())) return;
    }
    // A lost camera sends no pictures; its video starts again from a key frame.
    if (!state_.videoOn.load() || ctx_.status.at(state_.channel.load(), now).videoLoss) {
      state_.streaming = false;
      continue;
    }
    if (!state_.streaming.load()) {
      int channel = state_.channel.load();
      const int clipChannel = channel < 0 ? 0 : channel;
      // A --stream-file for the channel takes precedence over the channel's generated clip.
      const std::string* file = streamFileFor(o, clipChannel);
      clip_ = file ? FileClips::shared().get(*file, o.fps) : ctx_.clips.get(clipChannel);
      if (!clip_ || clip_->frames.empty()) {
        VYX_LOG(Sim, "conn %d: no clip for channel %d, no video", connection_, channel);
        // A missing or empty clip ends the media thread.
        return;
      }
      position_ = 0;
      // Loading may have taken a while, so now and tick are realigned: the first frame goes out at
      // once and later ones keep the t0 grid.
      now = monotonicMicros();
      tick = (now - t0) * o.fps / 1000000 + 1;
      videoStartUs_ = now;
      state_.streaming = true;
      VYX_LOG(Sim, "conn %d ch %d: video starts", connection_, channel);
    }
    // tick already points at the next tick, so tick - 1 numbers this frame; at 25 fps that is 3600
    // RTP units per frame.
    const std::uint32_t frameTs = timestampBase_ + static_cast<std::uint32_t>((tick - 1) * 90000 / o.fps);
    if (!sendFrame(now, frameTs)) return;
  }
}

}  // namespace vyx::dvrsim
