/*
 * Wraps a repeating one-second QTimer and re-emits each timeout as step. The timer is a child of
 * the ticker, and start, stop and active simply forward to it.
 */
#include "app/reconnect_ticker.h"

#include <QTimer>

namespace vyx {

ReconnectTicker::ReconnectTicker(QObject* parent) : QObject(parent), timer_(new QTimer(this)) {
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, &ReconnectTicker::step);
}

void ReconnectTicker::start() {
  timer_->start();
}

void ReconnectTicker::stop() {
  timer_->stop();
}

bool ReconnectTicker::active() const {
  return timer_->isActive();
}

}  // namespace vyx
