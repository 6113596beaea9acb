// Reconnector: a live panel's automatic reconnect. It keeps the panel's
// ReconnectPolicy and runs its waits on a one-second ticker: every second the
// status text "Reconnecting in N s..." (countdown), and at the end `due`, on
// which the panel starts a session with the same fields again.
//
// Whether to reconnect at all is the user's setting (AppSettings), read when a
// session ends and again when a wait is over, so turning it off in any window
// stops every wait at its end.
//
// Main thread only.
#pragma once
#include <QObject>
#include <QString>

#include "app/reconnect_policy.h"

namespace vyx {

class ReconnectTicker;

class Reconnector : public QObject {
  Q_OBJECT

 public:
  explicit Reconnector(QObject* parent = nullptr);

  // A session of the panel is up: the series of attempts ends.
  void connected() { policy_.connected(); }
  // A session has ended (see ReconnectPolicy::sessionEnded). True when a wait
  // has started: the first countdown text has been emitted.
  bool sessionEnded(bool byUser, const SessionEnd& end);
  // Stops a wait at once and ends the series (Disconnect, window close).
  void cancel();
  bool waiting() const;
  // Seconds left of the running wait.
  int secondsLeft() const { return secondsLeft_; }

  static QString countdownText(int seconds);

  // Replaces the ticker (a one-second timer unless replaced) and takes it
  // over. Only between waits.
  void setTicker(ReconnectTicker* ticker);

 signals:
  void countdown(const QString& text);
  // The wait is over: start the session again.
  void due();
  // The wait ended because reconnecting was turned off meanwhile.
  void gaveUp();

 private:
  void tick();

  ReconnectPolicy policy_;
  ReconnectTicker* ticker_ = nullptr;
  int secondsLeft_ = 0;
};

}  // namespace vyx
