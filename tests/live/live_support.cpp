#include "live_support.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "test_pattern.h"
#include "thread_names.h"

namespace vyx::test {

void PatternView::setImage(PictureRef picture) {
  if (!picture) return;
  const testpattern::PatternReading r = testpattern::readPattern(
      picture->bits, picture->width, picture->height, picture->stride, testpattern::PixelLayout::Rgb32);
  std::lock_guard lock(mutex_);
  ++images_;
  // An unreadable code strip still counts as an image but as neither own nor other, and leaves
  // lastFrame_ unchanged.
  if (!r.ok) return;
  if (r.channel == channel_)
    ++own_;
  else
    ++other_;
  lastFrame_ = r.frameIndex;
}

void PatternView::setLogo() {
  std::lock_guard lock(mutex_);
  ++logos_;
}

void PatternView::setNotice(ChannelNotice notice) {
  std::lock_guard lock(mutex_);
  notice_ = notice;
  // notice_ follows every call, while lastNotice_ keeps the last non-None notice, so a test still
  // sees a notice that was shown and then cleared.
  if (notice != ChannelNotice::None) lastNotice_ = notice;
}

ChannelNotice PatternView::notice() const {
  std::lock_guard lock(mutex_);
  return notice_;
}

ChannelNotice PatternView::lastNotice() const {
  std::lock_guard lock(mutex_);
  return lastNotice_;
}

int PatternView::images() const {
  std::lock_guard lock(mutex_);
  return images_;
}
int PatternView::ownPictures() const {
  std::lock_guard lock(mutex_);
  return own_;
}
int PatternView::otherPictures() const {
  std::lock_guard lock(mutex_);
  return other_;
}
int PatternView::lastFrameIndex() const {
  std::lock_guard lock(mutex_);
  return lastFrame_;
}
int PatternView::logos() const {
  std::lock_guard lock(mutex_);
  return logos_;
}

RecordingPanel::RecordingPanel() {
  // Each view learns its index here, so setImage can tell own pictures from another channel's.
  for (int ch = 0; ch < 16; ++ch) views_[static_cast<std::size_t>(ch)].setChannel(ch);
}

ChannelView* RecordingPanel::getView(int channel) {
  // Any out-of-range channel, such as 16 or -1, falls back to channel 0's view instead of indexing
  // past the array.
  if (channel < 0 || channel >= 16) channel = 0;
  return &views_[static_cast<std::size_t>(channel)];
}

void RecordingPanel::showStatus(const std::string& text) {
  {
    std::lock_guard lock(mutex_);
    statuses_.push_back(text);
  }
  // The notify comes after the lock is released, so a woken wait can take the mutex at once; each
  // wait's predicate rescans the whole list.
  changed_.notify_all();
}

void RecordingPanel::showConnState(ConnState state) {
  {
    std::lock_guard lock(mutex_);
    states_.push_back(state);
  }
  changed_.notify_all();
}

void RecordingPanel::alterEntrySetupButton() {}

std::vector<std::string> RecordingPanel::statuses() const {
  std::lock_guard lock(mutex_);
  return statuses_;
}

std::vector<ConnState> RecordingPanel::states() const {
  std::lock_guard lock(mutex_);
  return states_;
}

int RecordingPanel::idleReports() const {
  std::lock_guard lock(mutex_);
  int n = 0;
  // Every Idle in the list counts, so a session that reports its end twice shows 2 here.
  for (ConnState s : states_) n += s == ConnState::Idle ? 1 : 0;
  return n;
}

bool RecordingPanel::connected() const {
  std::lock_guard lock(mutex_);
  for (ConnState s : states_)
    if (s == ConnState::Connected) return true;
  return false;
}

bool RecordingPanel::waitForIdle(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // The predicate scans all states recorded so far, so an Idle that arrived before this call
  // satisfies the wait at once.
  return changed_.wait_for(lock, limit, [&] {
    for (ConnState s : states_)
      if (s == ConnState::Idle) return true;
    return false;
  });
}

bool RecordingPanel::waitForConnected(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] {
    for (ConnState s : states_)
      if (s == ConnState::Connected) return true;
    return false;
  });
}

dvrsim::DvrSimOptions simOptions(int channels) {
  dvrsim::DvrSimOptions o;
  // Port 0 lets the system choose a free port, which sim.start() returns.
  o.port = 0;
  o.width = 352;
  o.height = 240;
  o.clipSeconds = 2;
  o.maxChannel = channels;
  o.cacheDir = VYX_LIVE_CLIP_CACHE;
  o.onProtocolErrors = [](const std::string& report) { ADD_FAILURE() << report; };
  return o;
}

LiveSessionOptions sessionOptions() {
  LiveSessionOptions o;
  // Servers that are not dotted addresses make the resolver fail before it
  // sends anything; tests that resolve names run their own loopback server.
  o.dns = DnsConfig{"vyxdns.test", "no-server", "no-server", 53};
  o.ddns = DdnsConfig{"vyxddns.test", 1, o.dns};
  // The in-process simulator can take seconds to answer under a sanitizer on
  // a busy machine; tests of the reply wait set their own.
  o.replyWait = 15s;
  return o;
}

ConnectParams connectTo(int port, const std::string& address) {
  ConnectParams p;
  p.address = address;
  p.port = port;
  p.id = "admin";
  p.password = "1111";
  return p;
}

bool waitForPictures(RecordingPanel& panel, int n, int count, std::chrono::milliseconds limit) {
  return waitUntil(
      [&] {
        // Only own pictures count: with n = 4 and count = 3, channels 0 to 3 must each have at
        // least three.
        for (int ch = 0; ch < n; ++ch)
          if (panel.view(ch).ownPictures() < count) return false;
        return true;
      },
      limit);
}

std::set<std::string> sessionThreadNames() {
  std::set<std::string> names;
  for (const std::string& name : threadNames()) {
    // "chNN-decode" is exactly 11 characters, e.g. "ch07-decode".
    const bool decoder = name.size() == 11 && name.starts_with("ch") && name.ends_with("-decode");
    if (name == "driver" || name == "recv" || name == "keepalive" || name == "requests" || name == "render" ||
        decoder)
      names.insert(name);
  }
  return names;
}

bool noSessionThreadLeft() {
  return waitUntil([] { return sessionThreadNames().empty(); }, 1s);
}

SilentListener::SilentListener() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // Binding to port 0 takes a free port that getsockname reads back; if bind, listen or
  // getsockname fails, port_ stays 0. Connections wait in the backlog of 4 without an accept, so a
  // client's connect succeeds but nothing ever replies.
  if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 4) == 0 &&
      getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port_ = ntohs(a.sin_port);
}

SilentListener::~SilentListener() {
  if (fd_ >= 0) close(fd_);
}

int closedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  // Closing without ever listening frees the port, so a connect to the returned number finds no
  // listener.
  close(fd);
  return ntohs(a.sin_port);
}

}  // namespace vyx::test
