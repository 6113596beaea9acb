// InstantReplay: takes a new playback window to a moment of a live channel,
// the way a user would: layout 1 on the channel and Connect (the connection
// fields are already filled); once the session is ready (every channel
// logged in, the first pause sent) the moment's day on the calendar, as a
// click picks it; once that day's time line (its daylight-saving window) is
// in, the moment's time through the Go path. Playback then runs, and the
// replay is done.
//
// It drives a playback window that has not connected yet (a new one). It
// gives up, leaving the window to the user, when the window does not
// connect, when its session ends, or when another day has been picked by
// the time the time line arrives. Either way it reports finished() once and
// deletes itself.
//
// Main thread only; a child of the playback panel it drives.
#pragma once
#include <QObject>
#include <cstdint>

namespace vyx {

class SearchDialog;

class InstantReplay : public QObject {
  Q_OBJECT

 public:
  enum class Step { Idle, Connecting, PickingDay, Done, GaveUp };

  // `time`: the DVR time to play from (seconds since 1970 as UTC).
  InstantReplay(SearchDialog& dialog, int channel, std::int64_t time);

  void start();
  Step step() const { return step_; }

 signals:
  // Playback was asked for (true), or the replay gave up (false).
  void finished(bool playing);

 private:
  void sessionReady();
  void timeLineAnswered();
  void finish(Step step, const char* why);

  SearchDialog& dialog_;
  const int channel_;
  const std::int64_t time_;
  const std::int64_t dayStart_;
  Step step_ = Step::Idle;
};

}  // namespace vyx
