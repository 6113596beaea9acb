/*
 * Runs one simulated DVR connection. A receive thread polls the socket and an eventfd, feeds bytes
 * to reader_, and dispatches each RTSP unit. Requests are checked, journaled and answered through
 * send(). Effects that must follow a reply (starting media, switching video, a playback search)
 * are staged and applied by afterReply once the bytes are written. streamer_ runs its own thread
 * and shares state_. stop(), wake() and the streamer's reset callback reach the loop through
 * atomic flags plus a write to wakeFd_. Faults from ctx_.faults can hold, drop, split or inflate
 * replies, silence the DVR or pause reading.
 */
#include "connection.h"

#include <poll.h>
#include <pthread.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "common/ptz_codes.h"

namespace vyx::dvrsim {
namespace {

// Upper bound on each poll wait, so a flag set without a wake is still seen within 100 ms.
constexpr std::int64_t kPollUs = 100000;
// Announced by the huge-content-length fault: far beyond any reply buffer.
constexpr std::size_t kHugeContentLength = 100000000;
// Pieces of the split-replies fault.
constexpr std::size_t kSplitChunk = 3;
constexpr auto kSplitPause = std::chrono::milliseconds(2);

// Value of the leading digits of a session text, or -1 without any.
std::int64_t sessionValue(const std::string& s) {
  // Example: "12345678;timeout=60" gives 12345678 and ";x" gives -1. At most ten digits are read,
  // which keeps v well inside int64.
  std::int64_t v = 0;
  std::size_t i = 0;
  for (; i < s.size() && i < 10 && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + (s[i] - '0');
  return i ? v : -1;
}

// Builds the DESCRIBE body. Video is always present, as payload 96 H.264 with packetization mode
// 1. Audio appears only when enabled, as static payload 0 PCMU. The session id becomes the SDP
// origin session.
std::string sdp(int channel, std::uint32_t session, bool audio) {
  std::string s = "v=0\r\no=- " + std::to_string(session) +
                  " 1 IN IP4 127.0.0.1\r\n"
                  "s=Live Channel=" +
                  std::to_string(channel) +
                  "\r\n"
                  "c=IN IP4 0.0.0.0\r\n"
                  "t=0 0\r\n"
                  "m=video 0 RTP/AVP 96\r\n"
                  "a=rtpmap:96 H264/90000\r\n"
                  "a=fmtp:96 packetization-mode=1\r\n"
                  "a=control:video\r\n";
  if (audio)
    s += "m=audio 0 RTP/AVP 0\r\n"
         "a=rtpmap:0 PCMU/8000\r\n"
         "a=control:audio\r\n";
  return s;
}

}  // namespace

// The session id is issued here, so ctx.sessions knows it before any request arrives. The
// streamer's reset callback only sets a flag and wakes the loop, and the loop then ends with a
// reset.
Connection::Connection(int id, int fd, ServerContext& ctx)
    : id_(id),
      fd_(fd),
      wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      ctx_(ctx),
      writer_(fd),
      control_(ctx.options, &ctx.recordings),
      check_(ctx.options),
      streamer_(id, ctx, writer_, state_,
                [this] {
                  resetRequested_ = true;
                  wake();
                }),
      sessionId_(ctx.sessions.issue()),
      acceptedUs_(monotonicMicros()) {
  state_.videoOn = ctx.options.open;
  state_.session = static_cast<std::int32_t>(sessionId_);
}

// stop() joins the thread before wakeFd_ is closed, because run() polls it.
Connection::~Connection() {
  stop();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void Connection::start() {
  // The thread captures this, so the connection must stay in place until stop() joins it.
  thread_ = std::thread([this] { run(); });
}

void Connection::wake() {
  std::uint64_t one = 1;
  if (wakeFd_ >= 0 && ::write(wakeFd_, &one, sizeof one) < 0) {
    // The counter cannot overflow here; a failed wake only delays the poll by kPollUs.
  }
}

void Connection::stop() {
  // The flag is set first so the woken loop sees it. The socket is then shut down so a blocked
  // write returns, and only then is the thread joined.
  stopRequested_ = true;
  wake();
  {
    // Unblocks a write stuck on a client that does not read.
    std::lock_guard lock(fdMutex_);
    // fdMutex_ and closed_ keep this from touching a descriptor that run() has already closed.
    if (!closed_) ::shutdown(fd_, SHUT_RDWR);
  }
  if (thread_.joinable()) thread_.join();
}

void Connection::pushMotion(std::uint16_t mask) {
  // Motion is forwarded only after a login or while media is playing.
  if (state_.loggedIn.load() || state_.playing.load()) streamer_.pushMotion(mask);
}

void Connection::closeSocket(bool reset) {
  std::lock_guard lock(fdMutex_);
  if (closed_) return;
  if (reset) {
    // SO_LINGER 0: close() aborts the connection with an RST.
    linger l{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  }
  ::close(fd_);
  closed_ = true;
}

void Connection::run() {
  char name[16];
  // id_ % 1000 keeps the name, such as "conn07-rx", within the 16-byte thread name limit.
  std::snprintf(name, sizeof name, "conn%02d-rx", id_ % 1000);
  pthread_setname_np(pthread_self(), name);
  streamer_.start();
  std::vector<std::uint8_t> buf(65536);
  const int timeoutMs = ctx_.options.keepAliveTimeoutMs;
  // closeRequested_ is set only on this thread, by handle(), so it needs no wake.
  while (!stopRequested_.load() && !resetRequested_.load() && !closeRequested_) {
    std::int64_t now = monotonicMicros();
    std::int64_t waitUs = kPollUs;
    // A held late reply that is due is sent before any new input, and the requests buffered behind
    // it are handled right after.
    if (held_ && now >= held_->dueUs) {
      HeldReply h = std::move(*held_);
      held_.reset();
      send(h.reply, h.method);
      afterReply();
      handleBuffered();
      continue;
    }
    // Reading pauses while a reply is held, so later requests cannot be answered ahead of it. It
    // also pauses during the slow-reader window [slowFromUs_, slowUntilUs_).
    bool reading = !held_ && !(now >= slowFromUs_ && now < slowUntilUs_);
    // The wait shrinks to the nearest deadline: the held reply, the start or end of the slow
    // window, or the keep-alive timeout. Example: a reply due in 30 ms with the keep-alive
    // deadline 5 s away gives a 30 ms wait.
    if (held_) waitUs = std::min(waitUs, held_->dueUs - now);
    if (!reading) waitUs = std::min(waitUs, slowUntilUs_ - now);
    if (reading && slowFromUs_ > now) waitUs = std::min(waitUs, slowFromUs_ - now);
    // Keep-alive timing starts only once PLAY or an accepted login arms it; a timeout of 0 turns
    // it off.
    if (timeoutMs > 0 && keepAliveArmed_) {
      std::int64_t deadline = lastKeepAliveUs_ + static_cast<std::int64_t>(timeoutMs) * 1000;
      if (now >= deadline) {
        VYX_LOG(Sim, "conn %d ch %d: no keep-alive for %d ms, closing", id_, channel(), timeoutMs);
        break;
      }
      waitUs = std::min(waitUs, deadline - now);
    }
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {fd_, static_cast<short>(reading ? POLLIN : 0), 0}};
    // Microseconds are rounded up to whole milliseconds so the poll never wakes early; for
    // example, 1500 us waits 2 ms. When not reading, only the eventfd is polled.
    int r = ::poll(fds, reading ? 2 : 1, static_cast<int>((std::max<std::int64_t>(waitUs, 0) + 999) / 1000));
    if (r < 0 && errno != EINTR) {
      VYX_LOG(Sim, "conn %d: poll failed: %s", id_, std::strerror(errno));
      break;
    }
    // A timeout or EINTR loops back to re-check the deadlines.
    if (r <= 0) continue;
    // A wake is handled alone: the counter is drained and the loop restarts, so the stop and reset
    // flags are seen before any more input.
    if (fds[0].revents) {
      std::uint64_t v;
      if (::read(wakeFd_, &v, sizeof v) < 0) {
        // Nothing to drain; the flags are checked at the top of the loop.
      }
      continue;
    }
    if (!reading || !fds[1].revents) continue;
    // poll reported the socket readable, so this returns data, 0 on an orderly close, or an error.
    ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
    if (n == 0) {
      VYX_LOG(Sim, "conn %d ch %d: closed by the client", id_, channel());
      break;
    }
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      VYX_LOG(Sim, "conn %d ch %d: receive failed: %s", id_, channel(), std::strerror(errno));
      break;
    }
    reader_.append(buf.data(), static_cast<std::size_t>(n));
    handleBuffered();
  }
  // ending_ is set before teardown begins. A normal end shuts the socket down here; a reset skips
  // that and leaves closeSocket to close with SO_LINGER 0.
  ending_ = true;
  const bool reset = resetRequested_.load();
  if (!reset) {
    std::lock_guard lock(fdMutex_);
    if (!closed_) ::shutdown(fd_, SHUT_RDWR);
  }
  // The playback group drops its pointer to this streamer before the streamer stops.
  ctx_.playback.leave(&streamer_);
  streamer_.stop();
  closeSocket(reset);
  VYX_LOG(Sim, "conn %d ch %d: %s", id_, channel(), reset ? "reset" : "closed");
  // finished_ is set last, after the socket is closed.
  finished_ = true;
}

void Connection::handleBuffered() {
  // Parsing stops at a held reply, so later requests wait for it, and at a close request. Unread
  // bytes stay in reader_.
  while (!closeRequested_ && !held_) {
    auto unit = reader_.next();
    if (!unit) break;
    handle(*unit);
  }
}

void Connection::handle(RtspUnit& u) {
  switch (u.kind) {
    case RtspUnit::Kind::Request:
      handleRequest(u);
      break;
    case RtspUnit::Kind::Interleaved:
      handleInterleaved(u);
      break;
    // Bytes the reader skipped are journaled as a pseudo-request named SKIPPED, with their count.
    case RtspUnit::Kind::Skipped: {
      ReceivedRequest rec;
      rec.monoUs = monotonicMicros();
      rec.connection = id_;
      rec.channel = channel();
      rec.method = "SKIPPED";
      rec.fields = "skipped=" + std::to_string(u.skipped);
      rec.body = std::move(u.body);
      ctx_.journal.addRequest(std::move(rec));
      break;
    }
    // A unit that cannot be parsed ends the connection once the current loop pass is over.
    case RtspUnit::Kind::Invalid:
      VYX_LOG(Sim, "conn %d ch %d: %s, closing", id_, channel(), u.why.c_str());
      closeRequested_ = true;
      break;
  }
}

void Connection::keepAliveHeard(KeepAliveKind kind) {
  std::int64_t now = monotonicMicros();
  // Every keep-alive kind refreshes the single deadline that run() checks.
  lastKeepAliveUs_ = now;
  ctx_.journal.addKeepAlive({now, id_, channel(), kind});
}

void Connection::handleInterleaved(RtspUnit& u) {
  ReceivedRequest rec;
  rec.monoUs = monotonicMicros();
  rec.connection = id_;
  rec.channel = channel();
  rec.method = "$";
  rec.interleavedChannel = u.interleavedChannel;
  // Empty RTCP counts as a keep-alive on any interleaved channel. Other data counts only on 1 or
  // 3, the odd halves of the default pairs 0-1 and 2-3. A packet on channel 0 is journaled but
  // does not refresh the timeout.
  if (u.emptyRtcp) {
    rec.fields = "empty-rtcp";
    keepAliveHeard(KeepAliveKind::EmptyRtcp);
  } else if (u.interleavedChannel == 1 || u.interleavedChannel == 3) {
    // Byte 1 is the RTCP packet type; 0 is recorded when the body is shorter than that.
    rec.fields = "rtcp pt=" + std::to_string(u.body.size() > 1 ? u.body[1] : 0);
    keepAliveHeard(KeepAliveKind::Rtcp);
  }
  rec.body = std::move(u.body);
  ctx_.journal.addRequest(std::move(rec));
}

void Connection::handleRequest(RtspUnit& u) {
  ReceivedRequest rec;
  rec.monoUs = monotonicMicros();
  rec.connection = id_;
  rec.method = u.method;
  rec.url = u.url;
  rec.cseq = u.cseq();
  rec.head = u.head;
  rec.body = u.body;
  // Only a valid, non-negative CSeq updates lastCseq.
  if (rec.cseq >= 0) state_.lastCseq = rec.cseq;
  // Checked against the connection as it was before this request; strict, refused.
  rec.protocolErrors = check_.check(u, {channel(), state_.loggedIn.load(), state_.playback.load()});
  const bool refuse = ctx_.options.strict && !rec.protocolErrors.empty();

  // A Playback URL marks the whole connection as playback from here on, unless the request is
  // refused.
  if ((u.method == "DESCRIBE" || u.method == "PLAY") && containsNoCase(u.url, "/Playback/") && !refuse)
    state_.playback = true;
  const int urlChannel = channelOfUrl(u.url);
  // A non-DESCRIBE request adopts its URL's channel only when none is set yet; describe() sets the
  // channel itself.
  if (u.method != "DESCRIBE" && urlChannel >= 0 && channel() < 0) state_.channel = urlChannel;
  if (u.hasHeader("Session")) {
    std::int64_t s = sessionValue(u.header("Session"));
    // An unknown session is only flagged in the journal; the request is still answered.
    if (!ctx_.sessions.known(s)) rec.fields += " unknown-session";
  }

  // A DVR that stopped answering, or one that never saw the head end (it
  // looks for CR LF CR LF): the request is logged, neither answered nor acted on.
  if (state_.silentAt(rec.monoUs) || (refuse && rec.breaks(ProtocolErrorKind::BareLf))) {
    // fields gains a leading space with each flag, and one character is erased. Since "
    // unanswered" was just appended, fields is never empty here.
    rec.channel = channel();
    rec.fields += " unanswered";
    rec.fields.erase(0, 1);
    ctx_.journal.addRequest(std::move(rec));
    return;
  }

  RtspReply reply;
  reply.cseq = rec.cseq;
  const std::string& m = u.method;
  if (refuse && m != "GET_PARAMETER") {
    // Refused with the status a DVR gives and not acted on; a control command
    // is refused by its own reply instead (control()).
    if (rec.breaks(ProtocolErrorKind::UnknownCode))
      reply.set(501, "Not Implemented");
    else if (rec.breaks(ProtocolErrorKind::PlayRange))
      reply.set(457, "Invalid Range");
    else
      reply.set(400, "Bad Request");
  } else if (m == "OPTIONS") {
    // Public lists GET_PARAMETER only when announced, but GET_PARAMETER is answered either way.
    std::string pub = "OPTIONS, DESCRIBE, SETUP, TEARDOWN, PLAY, PAUSE";
    if (ctx_.options.announceGetParameter) pub += ", GET_PARAMETER";
    char ua[32];
    // Example: protocol version 7 gives "VYXC-007". userAgentFirst changes only the header order.
    std::snprintf(ua, sizeof ua, "VYXC-%03d", ctx_.options.protocolVersion);
    if (ctx_.options.userAgentFirst) reply.add("User-Agent", ua);
    reply.add("Public", pub);
    if (!ctx_.options.userAgentFirst) reply.add("User-Agent", ua);
  } else if (m == "DESCRIBE") {
    describe(u, rec, reply);
  } else if (m == "SETUP") {
    setup(u, rec, reply);
  } else if (m == "PLAY") {
    // PLAY does not start media itself; afterReply sets playing once the reply is written. PLAY
    // also arms the keep-alive timer if a login has not already done so.
    playAfterReply_ = true;
    if (!keepAliveArmed_) {
      keepAliveArmed_ = true;
      lastKeepAliveUs_ = rec.monoUs;
    }
    reply.add("Session", sessionText());
    reply.add("Range", "npt=0.000-");
    if (state_.playback.load()) {
      // The client names channel 0's session on every channel: that is the playback session.
      std::int64_t s = u.hasHeader("Session") ? sessionValue(u.header("Session")) : -1;
      // Without a Session header, this connection's own session id groups it.
      ctx_.playback.join(s >= 0 ? s : sessionId_, &streamer_);
      rec.fields += " playback-session=" + std::to_string(s >= 0 ? s : sessionId_);
    }
  } else if (m == "PAUSE" || m == "TEARDOWN") {
    // PAUSE and TEARDOWN stop media at once, before their reply, and the socket stays open.
    state_.playing = false;
    reply.add("Session", sessionText());
  } else if (m == "GET_PARAMETER") {
    reply.add("Session", sessionText());
    // The tests run in order: no body with a Content-Type, no body at all (a keep-alive), a
    // recognised control body, then anything else.
    if (u.body.empty() && u.hasHeader("Content-Type")) {
      // A control code without a body of its own: nothing to answer but the 200.
      rec.fields += " empty-control-body";
    } else if (u.body.empty()) {
      rec.fields += " keep-alive";
      keepAliveHeard(KeepAliveKind::PlainGetParameter);
    } else if (ControlHandler::isControlBody(ByteView(u.body.data(), u.body.size()))) {
      control(u, rec, reply, refuse);
    } else {
      rec.fields += " not-vyxc";
    }
  } else {
    // Any other method gets 501.
    reply.set(501, "Not Implemented");
  }

  // Time since accept in milliseconds, which fault rules are matched against.
  const long long sinceAccept = (rec.monoUs - acceptedUs_) / 1000;
  // A no-reply fault takes precedence. Late-reply is claimed only when no-reply was not, so at
  // most one of the two is spent per request.
  const bool unanswered = ctx_.faults.claim(FaultKind::NoReply, channel(), sinceAccept, m).has_value();
  std::optional<FaultSpec> late;
  if (unanswered)
    rec.fields += " fault=no-reply";
  else if ((late = ctx_.faults.claim(FaultKind::LateReply, channel(), sinceAccept, m)))
    rec.fields += " fault=late-reply";
  rec.channel = channel();
  // The first flag added leaves a leading space, which is stripped here.
  if (!rec.fields.empty() && rec.fields[0] == ' ') rec.fields.erase(0, 1);
  ctx_.journal.addRequest(std::move(rec));
  if (unanswered) {
    // Neither answered nor acted on: no media, video or search follows.
    playAfterReply_ = false;
    videoAfterReply_.reset();
    searchAfterReply_.reset();
    return;
  }
  if (late) {
    // The reply is held with its due time. run() stops reading, sends the reply when due and then
    // runs afterReply, so the staged effects wait too.
    held_ = HeldReply{std::move(reply), m, monotonicMicros() + static_cast<std::int64_t>(late->forMs) * 1000};
    return;
  }
  send(reply, m);
  afterReply();
}

void Connection::afterReply() {
  // Media starts only once its reply is on the wire: a client reading the
  // PLAY reply must not meet RTP first.
  if (playAfterReply_) state_.playing = true;
  // A live transfer's video switch, staged by control().
  if (videoAfterReply_) state_.videoOn = *videoAfterReply_;
  if (searchAfterReply_) ctx_.playback.send(searchAfterReply_->first, searchAfterReply_->second);
  // The staged effects are cleared together so each runs once.
  playAfterReply_ = false;
  videoAfterReply_.reset();
  searchAfterReply_.reset();
}

void Connection::describe(const RtspUnit& u, ReceivedRequest& rec, RtspReply& reply) {
  // A DESCRIBE URL without a channel falls back to channel 0. A channel at or above maxChannel
  // gets 404 and leaves state_.channel unchanged.
  int ch = channelOfUrl(u.url);
  if (ch < 0) {
    rec.fields += " no-channel-in-url";
    ch = 0;
  }
  if (ch >= ctx_.options.maxChannel) {
    rec.fields += " no-such-channel";
    reply.set(404, "Not Found");
    return;
  }
  state_.channel = ch;
  const long long sinceAccept = (rec.monoUs - acceptedUs_) / 1000;
  std::string base = u.url;
  // Content-Base ends in '/', so relative SETUP URLs such as "video" resolve under it.
  if (base.empty() || base.back() != '/') base += '/';
  reply.add("Content-Base", base);
  reply.add("Content-Type", "application/sdp");
  reply.setBody(sdp(ch, sessionId_, ctx_.options.audio));
  // The fault marks the body as omitted, but the SDP is still set on the reply.
  if (ctx_.faults.claim(FaultKind::DescribeNoBody, ch, sinceAccept, "DESCRIBE")) {
    rec.fields += " fault=describe-no-body";
    reply.omitBody = true;
  }
}

void Connection::setup(const RtspUnit& u, ReceivedRequest& rec, RtspReply& reply) {
  std::string transport = u.header("Transport");
  // Only TCP interleaved transport is accepted; UDP requests get 461.
  if (!containsNoCase(transport, "TCP")) {
    rec.fields += " transport-not-tcp";
    reply.set(461, "Unsupported Transport");
    return;
  }
  int first = -1, second = -1;
  // 12 is the length of "interleaved=". Example: "RTP/AVP/TCP;unicast;interleaved=2-3" gives first
  // 2 and second 3.
  if (std::size_t p = transport.find("interleaved="); p != std::string::npos)
    std::sscanf(transport.c_str() + p + 12, "%d-%d", &first, &second);
  // The stream is audio when the URL names audio, or when it names neither stream and interleaved
  // channel 2 was asked for.
  bool audio = containsNoCase(u.url, "audio") || (!containsNoCase(u.url, "video") && first == 2);
  if (audio && !ctx_.options.audio) {
    rec.fields += " no-audio-stream";
    reply.set(404, "Not Found");
    return;
  }
  // Defaults are 0-1 for video and 2-3 for audio; "interleaved=4" alone gives 4-5.
  if (first < 0) first = audio ? 2 : 0;
  if (second < 0) second = first + 1;
  if (audio) state_.audioSetUp = true;
  rec.fields += audio ? " stream=audio" : " stream=video";
  reply.add("Transport",
            "RTP/AVP/TCP;unicast;interleaved=" + std::to_string(first) + "-" + std::to_string(second));
  reply.add("Session", sessionText());
}

void Connection::control(const RtspUnit& u, ReceivedRequest& rec, RtspReply& reply, bool refuse) {
  ControlContext cc;
  cc.refuse = refuse;
  cc.status = ctx_.status.at(channel(), rec.monoUs);
  cc.loggedIn = state_.loggedIn.load();
  cc.open = ctx_.options.open;
  cc.streaming = state_.streaming.load();
  cc.audio = state_.audioSetUp.load();
  // Whole seconds since login, or 0 before any login.
  cc.liveSeconds = loginUs_ ? (rec.monoUs - loginUs_) / 1000000 : 0;
  // Byte 8 of the body holds the command code, so only a login request can spend a refuse-login
  // fault.
  const bool askLogin = u.body.size() > 8 && u.body[8] == code::kAskLogin;
  if (askLogin && ctx_.faults.claim(FaultKind::RefuseLogin, channel(), (rec.monoUs - acceptedUs_) / 1000)) {
    cc.refuseLogin = true;
    rec.fields += " fault=refuse-login";
  }
  // The 32-bit value read at body offset 12 is looked up among the joined playback sessions.
  cc.playbackSession = ctx_.playback.has(ByteView(u.body.data(), u.body.size()).sle32(12));
  ControlOutcome out = control_.handle(ByteView(u.body.data(), u.body.size()), cc);
  rec.vyxc = true;
  rec.code = out.code;
  rec.length = out.length;
  rec.version = out.version;
  rec.session = out.session;
  rec.maskOffset = out.maskOffset;
  rec.maskLength = out.maskLength;
  rec.fields += " " + out.fields;
  // An envelope session that ctx_.sessions did not issue is only flagged; the command is still
  // handled.
  if (!ctx_.sessions.known(out.session)) rec.fields += " unknown-envelope-session";

  const int ch = channel();
  switch (out.event) {
    case ControlOutcome::Event::LoginAccepted: {
      state_.loggedIn = true;
      loginUs_ = rec.monoUs;
      if (!keepAliveArmed_) {
        keepAliveArmed_ = true;
        lastKeepAliveUs_ = rec.monoUs;
      }
      if (auto f = ctx_.faults.claim(FaultKind::StopAfterLogin, ch, 1LL << 40)) {
        // From first: the media thread may look between the two stores.
        state_.silentFromUs = rec.monoUs + static_cast<std::int64_t>(f->afterMs) * 1000;
        state_.silentUntilUs = rec.monoUs + (static_cast<std::int64_t>(f->afterMs) + f->forMs) * 1000;
        rec.fields += " fault=stop-after-login";
      }
      if (auto f = ctx_.faults.claim(FaultKind::SlowReader, ch, 1LL << 40)) {
        // Example: afterMs 500 and forMs 2000 pause reading from 0.5 s to 2.5 s after login;
        // during that window run() polls only the eventfd.
        slowFromUs_ = rec.monoUs + static_cast<std::int64_t>(f->afterMs) * 1000;
        slowUntilUs_ = slowFromUs_ + static_cast<std::int64_t>(f->forMs) * 1000;
        rec.fields += " fault=slow-reader";
      }
      break;
    }
    case ControlOutcome::Event::LiveTransfer:
      // Video switches only on a successful transfer (result 0), and only after the reply is
      // written.
      if (out.result == 0) videoAfterReply_ = out.video;
      break;
    case ControlOutcome::Event::KeepAlive:
      keepAliveHeard(KeepAliveKind::Vyxc);
      break;
    case ControlOutcome::Event::Ptz:
      VYX_LOG(Sim, "conn %d ch %d: PTZ %s (%d) preset %d", id_, ch, ptz::name(out.ptzCmd), out.ptzCmd,
              out.ptzPreset);
      ctx_.journal.addPtz({rec.monoUs, id_, ch, out.ptzCmd, out.ptzPreset});
      break;
    case ControlOutcome::Event::SearchTransfer:
      // The search is sent to the playback group only once this reply is on the wire.
      searchAfterReply_ = std::make_pair(static_cast<std::int64_t>(out.session), out.search);
      break;
    case ControlOutcome::Event::LoginRefused:
    case ControlOutcome::Event::None:
      break;
  }
  // An empty outcome reply leaves the RTSP reply without a body or Content-Type.
  if (!out.reply.empty()) {
    reply.add("Content-Type", "text/parameters");
    reply.body = std::move(out.reply);
  }
}

void Connection::send(RtspReply& reply, const std::string& method) {
  const int ch = channel();
  const std::int64_t now = monotonicMicros();
  const long long sinceAccept = (now - acceptedUs_) / 1000;
  // The inflated length is set before bytes() builds the reply, so it goes into the header while
  // the body stays as it was.
  if (ctx_.faults.claim(FaultKind::HugeContentLength, ch, sinceAccept, method)) {
    VYX_LOG(Sim, "conn %d ch %d: %s reply announces Content-Length %zu", id_, ch, method.c_str(),
            kHugeContentLength);
    reply.contentLength = kHugeContentLength;
  }
  auto bytes = reply.bytes();
  // A claimed split-replies fault lasts forMs. Within that window, every reply is written in
  // 3-byte pieces with 2 ms pauses, or only replies to its method when one is named. A new fault
  // is claimed only after the window ends.
  bool split =
      now < splitUntilUs_ && (splitMethod_.empty() || strcasecmp(splitMethod_.c_str(), method.c_str()) == 0);
  if (!split && now >= splitUntilUs_) {
    if (auto f = ctx_.faults.claim(FaultKind::SplitReplies, ch, sinceAccept, method)) {
      splitUntilUs_ = now + static_cast<std::int64_t>(f->forMs) * 1000;
      splitMethod_ = f->method;
      split = true;
    }
  }
  bool ok = split ? writer_.writeSplit(bytes.data(), bytes.size(), kSplitChunk, kSplitPause)
                  : writer_.write(bytes.data(), bytes.size());
  // A write failure is only logged here; the connection is not closed by send().
  if (!ok) VYX_LOG(Sim, "conn %d ch %d: the %s reply could not be written", id_, ch, method.c_str());
}

}  // namespace vyx::dvrsim
