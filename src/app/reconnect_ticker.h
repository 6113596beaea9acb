// ReconnectTicker: the one-second steps of a reconnect wait. The window's
// ticker is a one-second QTimer; a test derives its own and steps it by hand,
// so the countdown and its end are driven without waiting in real time.
//
// Main thread only.
#pragma once
#include <QObject>

class QTimer;

namespace vyx {

class ReconnectTicker : public QObject {
  Q_OBJECT

 public:
  explicit ReconnectTicker(QObject* parent = nullptr);

  // Steps every second from now on, until stop().
  virtual void start();
  virtual void stop();
  virtual bool active() const;

 signals:
  void step();

 private:
  QTimer* timer_;
};

}  // namespace vyx
