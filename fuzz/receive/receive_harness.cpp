#include "receive_harness.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "media/codec_type.h"
#include "session/channel_stream_reader.h"

namespace vyx::fuzz {
namespace {

// Bytes per receive: whole records, and three ways of splitting heads and
// replies across receives (5 splits every interleaved head somewhere).
constexpr std::size_t kChunks[4] = {65536, 5, 97, 1400};
constexpr int kRequestCodes[] = {ASK_KEEPALIVE,   ASK_LIVETRANSFER, ASK_SEARCHTRANSFER, ASK_STORLOGDATE,
                                 ASK_STORLOGINFO, ASK_PTZCONTROL,   ASK_AUDIOTRANSFER};
constexpr int kVersions[4] = {5, 7, 8, 9};

struct NullViews final : ViewPort {
  std::array<NullView, kMaxChannels> views;
  ChannelView* getView(int ch) override { return &views[static_cast<std::size_t>(ch)]; }
  int getSelectChannel() const override { return 0; }
};

// The connections of one input: the client's end in m_socks, the DVR's here.
struct Connections {
  SessionState& state;
  std::array<int, 2> peer{-1, -1};
  std::array<int, 2> local{-1, -1};
  Connections(SessionState& s, int n) : state(s) {
    for (int ch = 0; ch < n; ++ch) {
      int sv[2];
      check(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) == 0);
      fcntl(sv[0], F_SETFL, fcntl(sv[0], F_GETFL, 0) | O_NONBLOCK);
      local[static_cast<std::size_t>(ch)] = sv[0];
      peer[static_cast<std::size_t>(ch)] = sv[1];
      state.setSocket(ch, sv[0]);
    }
  }
  ~Connections() {
    for (std::size_t ch = 0; ch < peer.size(); ++ch) {
      // A channel given up has had its socket closed by the session.
      if (local[ch] >= 0 && state.socket(ch) == local[ch]) close(local[ch]);
      if (peer[ch] >= 0) close(peer[ch]);
      state.setSocket(ch, -1);
    }
  }
  // Throws away what the client sent.
  void drainRequests() {
    char buf[4096];
    for (int fd : peer)
      if (fd >= 0)
        while (recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
        }
  }
};

}  // namespace

// Forwards to the session's dispatch of the input and checks what a reply
// step may be.
class ReceiveHarness::CheckingDispatch final : public ReceiveDispatch {
 public:
  ReceiveDispatch* inner = nullptr;
  ReplyStep onReply(int ch, ByteView bytes, int channelCount) override {
    check(bytes.size() >= 4 && std::memcmp(bytes.data(), "RTSP", 4) == 0);
    const ReplyStep s = inner->onReply(ch, bytes, channelCount);
    // A consumed reply moves the reader on (else it would spin) and never
    // past the bytes held.
    if (s.outcome == ReplyOutcome::Consumed) check(s.consumed > 0 && s.consumed <= bytes.size());
    return s;
  }
  bool onGiveUp(int ch, int channelCount) override { return inner->onGiveUp(ch, channelCount); }
  void onRtcp(int ch, ByteView rtcp) override { inner->onRtcp(ch, rtcp); }
  void onLoopEnd(bool endedItself) override { inner->onLoopEnd(endedItself); }
};

void check(bool ok) {
  if (!ok) std::abort();
}

MediaPipeline& nullMediaPipeline(const StopToken& stop) {
  static NullViews* views = new NullViews;
  MediaPipeline::Options options;
  options.depacketizer.store_pause = std::chrono::microseconds(0);
  static MediaPipeline* media = new MediaPipeline(*views, stop, options);
  return *media;
}

ReceiveHarness::ReceiveHarness(DvrSession& session, MediaPipeline& media, StreamKind kind)
    : session_(session), media_(media), kind_(kind), checking_(std::make_unique<CheckingDispatch>()) {
  for (int ch = 0; ch < 2; ++ch) {
    readers_[ch] = std::make_unique<ChannelStreamReader>(ch, session.state(), media, *checking_);
    readers_[ch]->setSource(input_);
  }
}

ssize_t ReceiveHarness::InputSource::read(int, std::uint8_t* into, std::size_t room) {
  if (left_ == 0) {
    errno = EAGAIN;
    return -1;
  }
  const std::size_t n = std::min(room, left_);
  std::memcpy(into, next_, n);
  next_ += n;
  left_ -= n;
  return static_cast<ssize_t>(n);
}

ReceiveHarness::~ReceiveHarness() = default;

void ReceiveHarness::prepare(std::uint8_t setup) {
  SessionState& state = session_.state();
  const Setup s = setupOf(setup);
  session_.resetForSession(kind_);
  state.setConnectionSettings("127.0.0.1", 5445, "admin", "1111");
  // The depacketizer starts over; the stream buffers keep their storage
  // (a new session's reset would free it) and are empty, drained after
  // every record.
  media_.depacketizer.reset();
  state.setProtVersion(kVersions[(setup >> 1) & 3]);
  const bool login = (setup & 8) == 0;
  for (int ch = 0; ch < kChannels; ++ch)
    state.withChannel(ch, [&](ChannelRecords& r) {
      r.m_bLogin = login;
      if (ch == 0) r.m_loginParam.max_channel = static_cast<std::uint8_t>(s.channels);
    });
  // Channel 0's handshake is the driver's and has ended; the channel fed
  // after it waits for its OPTIONS reply, or plays.
  state.handshakeDone(0);
  if (s.channel == 0) {
    state.markVideoStarted();
    state.setLastCommand(0, kCmdGetParameter);
  } else {
    state.setLastCommand(1, kCmdOptions);
  }
}

void ReceiveHarness::sendRequest(int ch, std::uint8_t which) {
  switch (which % 6) {
    case 0:
      session_.PLAY(ch);
      break;
    case 1:
      session_.TEARDOWN(ch);
      break;
    case 2:
      session_.OPTION(ch);
      break;
    case 3:
      session_.DESCRIBE(ch);
      break;
    case 4:
      session_.SETUP(ch);
      break;
    default:
      session_.GET_PARAMETER(ch, kRequestCodes[(which / 6) % std::size(kRequestCodes)]);
      break;
  }
}

std::uint32_t ReceiveHarness::requestsSent(int channels) {
  std::uint32_t n = 0;
  for (int ch = 0; ch < channels; ++ch) {
    ChannelSender& sender = session_.state().sender(ch);
    std::lock_guard lock(sender.mutex);
    n += sender.m_rtsp_seq;
  }
  return n;
}

void ReceiveHarness::checkStoredFrames() {
  static std::vector<std::uint8_t>* sink = new std::vector<std::uint8_t>(kMaxFrameSize);
  for (int ch = 0; ch < 2; ++ch) {
    StreamBuffer& b = media_.streams.channel(ch);
    b.forEachFrame([&](const _STREAM_MGR& d, ByteView f) {
      check(d.channel == ch && static_cast<std::size_t>(d.length) == f.size());
      check(f.size() >= 4 && f.size() <= kMaxFrameSize && std::memcmp(f.data(), kStartCode, 4) == 0);
    });
    _STREAM_MGR d;
    d.channel = ch;
    for (std::size_t held = b.bytesInUse(); held > 0; held = b.bytesInUse()) {
      media_.streams.getVideoData(d, sink->data(), sink->size());
      if (b.bytesInUse() == held) break;
    }
  }
}

void ReceiveHarness::run(const std::uint8_t* data, std::size_t size, ReceiveDispatch& dispatch,
                         const std::function<void(const Setup&)>& begin, const TargetOp& targetOp,
                         const TargetCheck& targetCheck) {
  if (size < 1) return;
  const Setup setup = setupOf(data[0]);
  prepare(data[0]);
  SessionState& state = session_.state();
  Connections conns(state, setup.channels);
  if (begin) begin(setup);
  checking_->inner = &dispatch;
  CheckingDispatch& checking = *checking_;
  ChannelStreamReader& reader = *readers_[setup.channel];
  reader.restart();
  const std::size_t chunk = kChunks[(data[0] >> 4) & 3];
  const int fed = setup.channel;

  // What the client sent is thrown away once it has sent something (every
  // request takes a CSeq), so it never waits on a full connection and the
  // peers are not read for nothing.
  std::uint32_t sentSeen = requestsSent(setup.channels);
  const auto drainIfSent = [&] {
    const std::uint32_t sent = requestsSent(setup.channels);
    if (sent == sentSeen) return;
    conns.drainRequests();
    sentSeen = sent;
  };

  bool ended = false, givenUp = false;
  std::size_t pos = 1;
  while (pos < size && !ended && !givenUp) {
    const std::uint8_t op = data[pos++];
    switch (op & 3) {
      case 0: {
        std::size_t len = 0;
        if (size - pos >= 2) len = static_cast<std::size_t>(data[pos]) << 8 | data[pos + 1];
        pos = std::min(pos + 2, size);
        len = std::min(len, size - pos);
        for (std::size_t off = 0; off < len && !ended; off += chunk) {
          const std::size_t n = std::min(chunk, len - off);
          input_.offer(data + pos + off, n);
          // One receive takes them all unless the buffer is nearly full.
          do {
            ended = reader.service(state.socket(fed), setup.channels) ==
                    ChannelStreamReader::Next::End;
          } while (!ended && input_.waiting() > 0);
          input_.offer(nullptr, 0);
          drainIfSent();
        }
        pos += len;
        break;
      }
      case 1:
        sendRequest(fed, static_cast<std::uint8_t>(op >> 2));
        break;
      case 2:
        // Only a further channel is ever given up; nothing is read from it
        // after that (its socket is closed).
        if (fed > 0) {
          ended = !checking.onGiveUp(fed, setup.channels);
          check(state.socket(fed) == -1);
          givenUp = true;
        }
        break;
      default:
        if (targetOp) targetOp(op);
        break;
    }
    drainIfSent();
    checkStoredFrames();
    const std::int32_t e = state.lastErrno();
    check(e == 0 || e == kNetworkFailure || e == kNoValidReply);
    if (e < 0) ended = true;
    if (targetCheck) targetCheck();
  }
  if (ended) dispatch.onLoopEnd(true);
}

}  // namespace vyx::fuzz
