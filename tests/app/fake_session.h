// A scripted LiveSessionControl for the panel tests. It records every call
// (in a journal that outlives it, since the panel owns and deletes the
// session), answers the panel's questions from settable fields, and reports
// to the panel from a thread of its own, as a real session does.
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/session_factory.h"
#include "media/media_stats.h"
#include "session/panel_port.h"
#include "session/session_control.h"

namespace vyx::test {

struct Journal {
  std::vector<std::string> lines() const {
    std::lock_guard l(m);
    return calls;
  }
  void add(std::string s) {
    std::lock_guard l(m);
    calls.push_back(std::move(s));
  }
  void clear() {
    std::lock_guard l(m);
    calls.clear();
  }
  bool contains(const std::string& s) const {
    for (const auto& c : lines())
      if (c == s) return true;
    return false;
  }
  mutable std::mutex m;
  std::vector<std::string> calls;
};

class FakeSession final : public LiveSessionControl {
 public:
  FakeSession(PanelPort& panel, std::shared_ptr<Journal> journal)
      : panel_(panel), journal_(std::move(journal)) {}
  ~FakeSession() override { journal_->add("destroyed"); }

  void start(const ConnectParams& p) override {
    last = p;
    journal_->add("start " + p.address + ":" + std::to_string(p.port) + " " + p.id + " " + p.password);
  }
  void stop() override { journal_->add("stop"); }
  void stopAndWait() override {
    journal_->add("stopAndWait");
    std::this_thread::sleep_for(stopAndWaitTakes);
  }
  SessionEnd end() const override { return ended; }
  void requestLiveTransfer(int ch, bool video) override {
    journal_->add("live " + std::to_string(ch) + " " + (video ? "1" : "0"));
  }
  void requestPtz(int ch, int cmd, int value) override {
    journal_->add("ptz " + std::to_string(ch) + " " + std::to_string(cmd) + " " + std::to_string(value));
  }
  bool channelConnected(int ch) const override {
    return ch >= 0 && ch < 16 && connected[static_cast<unsigned>(ch)];
  }
  LoginInfo loginInfo() const override { return login; }
  std::int32_t dvrTime(int ch) const override { return times[static_cast<unsigned>(ch)].load(); }
  std::string dvrAddress() const override { return address; }
  const MediaStats* streamStats() const override { return &stats; }

  // Runs `report` on a new thread against the panel port and waits for it.
  void reportFromThread(const std::function<void(PanelPort&)>& report) {
    std::thread t([&] { report(panel_); });
    t.join();
  }

  ConnectParams last;
  SessionEnd ended;  // what end() answers
  std::array<bool, 16> connected{};
  std::array<std::atomic<std::int32_t>, 16> times{};
  LoginInfo login;
  std::string address;
  std::chrono::milliseconds stopAndWaitTakes{0};
  MediaStats stats;  // what the panel's Stream Info reads

 private:
  PanelPort& panel_;
  std::shared_ptr<Journal> journal_;
};

// A factory that keeps a pointer to each session it makes.
struct FakeFactory {
  std::shared_ptr<Journal> journal = std::make_shared<Journal>();
  std::vector<FakeSession*> made;
  SessionFactory factory() {
    return [this](PanelPort& panel) {
      auto s = std::make_unique<FakeSession>(panel, journal);
      made.push_back(s.get());
      return s;
    };
  }
};

}  // namespace vyx::test
