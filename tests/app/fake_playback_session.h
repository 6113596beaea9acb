// A scripted PlaybackSessionControl for the playback panel tests. Like the
// real session it keeps the play state, clears the playback times and
// reports onPlayState() on the calling thread at each search transfer; it
// records every request in a journal (which outlives it: the panel owns and
// deletes the session) and reports to the panel from a thread of its own
// when a test asks it to.
#pragma once
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/playback_session_factory.h"
#include "fake_session.h"
#include "playback/playback_control.h"

namespace vyx::test {

class FakePlaybackSession final : public PlaybackSessionControl {
 public:
  FakePlaybackSession(PlaybackPanelPort& panel, std::shared_ptr<Journal> journal)
      : panel_(panel), journal_(std::move(journal)) {}
  ~FakePlaybackSession() override { journal_->add("destroyed"); }

  void start(const ConnectParams& p) override {
    last = p;
    journal_->add("start " + p.address + ":" + std::to_string(p.port) + " " + p.id + " " + p.password);
  }
  void stop() override { journal_->add("stop"); }
  void stopAndWait() override { journal_->add("stopAndWait"); }
  SessionEnd end() const override { return {}; }
  // "transfer <code> <time> <mask in hex>"
  void searchTransfer(int code, std::int64_t time, std::uint32_t mask) override {
    char m[16];
    std::snprintf(m, sizeof m, "%x", mask);
    journal_->add("transfer " + std::to_string(code) + " " + std::to_string(time) + " " + m);
    speed = code;
    for (auto& t : times) t = 0;
    panel_.onPlayState(code);
  }
  int currPlaySpeed() const override { return speed; }
  void logDate(std::int64_t month) override { journal_->add("logDate " + std::to_string(month)); }
  void logTimeLine(std::int64_t day) override { journal_->add("logTimeLine " + std::to_string(day)); }
  std::int32_t playbackTime(int ch) const override { return times[static_cast<unsigned>(ch)].load(); }
  void setPlaybackTime(int ch, std::int32_t s) override { times[static_cast<unsigned>(ch)] = s; }
  bool channelConnected(int ch) const override { return ch >= 0 && ch < 16; }
  LoginInfo loginInfo() const override { return {}; }
  std::string dvrAddress() const override { return "127.0.0.1"; }

  // Runs `report` on a new thread against the panel port and waits for it.
  void reportFromThread(const std::function<void(PlaybackPanelPort&)>& report) {
    std::thread t([&] { report(panel_); });
    t.join();
  }

  ConnectParams last;
  std::atomic<int> speed{0};
  std::array<std::atomic<std::int32_t>, 16> times{};

 private:
  PlaybackPanelPort& panel_;
  std::shared_ptr<Journal> journal_;
};

// A playback factory that keeps a pointer to each session it makes.
struct FakePlaybackFactory {
  std::shared_ptr<Journal> journal = std::make_shared<Journal>();
  std::vector<FakePlaybackSession*> made;
  PlaybackSessionFactory factory() {
    return [this](PlaybackPanelPort& panel) {
      auto s = std::make_unique<FakePlaybackSession>(panel, journal);
      made.push_back(s.get());
      return s;
    };
  }
};

}  // namespace vyx::test
