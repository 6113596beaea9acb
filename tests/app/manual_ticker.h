// A reconnect ticker the window tests step by hand: a countdown second passes
// when the test says so, never by waiting in real time.
#pragma once
#include "app/main_dialog.h"
#include "app/reconnect_ticker.h"
#include "app/reconnector.h"

namespace vyx::test {

class ManualTicker final : public ReconnectTicker {
 public:
  void start() override { active_ = true; }
  void stop() override { active_ = false; }
  bool active() const override { return active_; }
  // One second of a running wait; false (and nothing happens) when no wait runs.
  bool second() {
    if (!active_) return false;
    emit step();
    return true;
  }

 private:
  bool active_ = false;
};

// The panel's reconnect waits run on a ManualTicker from now on.
inline ManualTicker* manualTicker(Main_Dialog* d) {
  auto* reconnector = d->findChild<Reconnector*>();
  if (!reconnector) qFatal("the panel has no reconnector");
  auto* ticker = new ManualTicker;
  reconnector->setTicker(ticker);
  return ticker;
}

}  // namespace vyx::test
