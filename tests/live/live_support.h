// Shared pieces of the live session tests: a recording panel whose views read
// the simulator's test pattern out of every picture they are given, small
// fast simulator options, session options whose name resolution and DDNS
// point at loopback only, and waits.
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "dvrsim.h"
#include "session/live_session.h"
#include "wait_until.h"

namespace vyx::test {

using namespace std::chrono_literals;

// One channel's pane: counts the pictures whose code strip names its own
// channel and those that name another.
class PatternView : public ChannelView {
 public:
  void setChannel(int ch) { channel_ = ch; }
  void setImage(PictureRef picture) override;
  void setLogo() override;
  double frameWidth() const override { return 480.0; }
  void setNotice(ChannelNotice notice) override;

  int images() const;
  ChannelNotice notice() const;      // the notice shown now
  ChannelNotice lastNotice() const;  // the last one other than None ever shown
  int ownPictures() const;    // code strip read and naming this channel
  int otherPictures() const;  // code strip read and naming another channel
  int lastFrameIndex() const;
  int logos() const;

 private:
  int channel_ = 0;
  mutable std::mutex mutex_;
  int images_ = 0, own_ = 0, other_ = 0, logos_ = 0, lastFrame_ = -1;
  ChannelNotice notice_ = ChannelNotice::None, lastNotice_ = ChannelNotice::None;
};

// PanelPort that records every report, in order.
class RecordingPanel : public PanelPort {
 public:
  RecordingPanel();
  ChannelView* getView(int channel) override;
  int getSelectChannel() const override { return selected.load(); }
  void showStatus(const std::string& text) override;
  void showConnState(ConnState state) override;
  void alterEntrySetupButton() override;

  std::vector<std::string> statuses() const;
  std::vector<ConnState> states() const;
  int idleReports() const;
  bool connected() const;  // a Connected report came
  // Waits for the first Idle report (or any Connected one).
  bool waitForIdle(std::chrono::milliseconds limit) const;
  bool waitForConnected(std::chrono::milliseconds limit) const;
  PatternView& view(int ch) { return views_[static_cast<std::size_t>(ch)]; }

  std::atomic<int> selected{0};

 private:
  std::array<PatternView, 16> views_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> statuses_;
  std::vector<ConnState> states_;
};

// 352×240, port 0, the build tree's clip cache, `channels` channels; a
// protocol error of the client fails the test when the simulator stops.
dvrsim::DvrSimOptions simOptions(int channels);
// DNS and DDNS settings that can send nothing off loopback: the DVR address
// of a test is dotted unless a test runs its own loopback DNS server.
LiveSessionOptions sessionOptions();
ConnectParams connectTo(int port, const std::string& address = "127.0.0.1");

// Every picture of channels 0..n-1 carries its own code; each got `count`.
bool waitForPictures(RecordingPanel& panel, int n, int count, std::chrono::milliseconds limit);

// Names of this process's threads that belong to a live session ("driver",
// "recv", "keepalive", "requests", "render", "chNN-decode").
std::set<std::string> sessionThreadNames();
// True once none of them is left (a thread that has finished its work may
// take a moment to exit); waits up to a second.
bool noSessionThreadLeft();

// A TCP port on 127.0.0.1 where nothing listens.
int closedPort();

// A listener on 127.0.0.1 that takes connections (in its backlog) and never
// answers: some other service on the DVR's port. Closed by the destructor.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int port() const { return port_; }  // 0 when it could not listen

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace vyx::test
