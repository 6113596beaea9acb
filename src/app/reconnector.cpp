/*
 * Turns a policy decision into a countdown. sessionEnded asks the policy for a wait, sets
 * secondsLeft_ and starts the ticker. Each step counts down and emits the status text. The last
 * step emits due, or gaveUp if the setting was turned off during the wait.
 */
#include "app/reconnector.h"

#include "app/app_settings.h"
#include "app/reconnect_ticker.h"
#include "common/log.h"

namespace vyx {

Reconnector::Reconnector(QObject* parent) : QObject(parent) {
  setTicker(new ReconnectTicker);
}

void Reconnector::setTicker(ReconnectTicker* ticker) {
  // Deleting the old ticker also drops its connection to tick. Parenting the new one makes it go
  // with the Reconnector.
  delete ticker_;
  ticker_ = ticker;
  ticker_->setParent(this);
  connect(ticker_, &ReconnectTicker::step, this, &Reconnector::tick);
}

QString Reconnector::countdownText(int seconds) {
  return QStringLiteral("Reconnecting in %1 s...").arg(seconds);
}

bool Reconnector::sessionEnded(bool byUser, const SessionEnd& end) {
  // A user's end still reaches the policy below, which resets its series. Only a self-ended
  // session is dropped early when reconnecting is off.
  if (!byUser && !AppSettings::reconnect()) {
    policy_.cancel();
    return false;
  }
  const std::optional<int> wait = policy_.sessionEnded(byUser, end);
  if (!wait) return false;
  VYX_LOG(App, "reconnect: attempt %d in %d s", policy_.attempts(), *wait);
  secondsLeft_ = *wait;
  ticker_->start();
  emit countdown(countdownText(secondsLeft_));
  return true;
}

void Reconnector::cancel() {
  ticker_->stop();
  secondsLeft_ = 0;
  policy_.cancel();
}

bool Reconnector::waiting() const {
  return ticker_->active();
}

void Reconnector::tick() {
  // With a 2 s wait, the first step leaves 1 and shows "Reconnecting in 1 s...". The second step
  // reaches 0 and ends the wait.
  if (--secondsLeft_ > 0) {
    emit countdown(countdownText(secondsLeft_));
    return;
  }
  ticker_->stop();
  if (!AppSettings::reconnect()) {
    policy_.cancel();
    emit gaveUp();
    return;
  }
  emit due();
}

}  // namespace vyx
