// SearchDialog: the playback panel. A viewer panel (Main_Dialog: channel
// grid, connection fields, status line, layout buttons) whose session is a
// playback session, with the playback controls: the recording calendar, the
// hour, minute and second fields with Go, play/pause, REW, FF, the two
// frame-step buttons and the play-state text. It has no PTZ buttons and no
// Search button.
//
// Each press becomes a search transfer with a play-state code (play_state.h
// gives the texts, ladders and enabled buttons); the session keeps the code
// (currPlaySpeed). A layout change pauses, moves the display channel mask to
// the new page and resumes in the old state. The half-second timer shows the
// playback time (the latest channel forward, the earliest backward, the
// first non-zero otherwise) and moves the calendar to the day being played.
// Under the video a day timeline (DayTimeline) shows the selected day with a
// marker at that time; a click or drag on it goes to a time exactly as Go
// does, and it is enabled exactly when Go is.
//
// Every "play from this time" (the Go button, Return in a time field, the
// day timeline through goToTimeOfDay) goes through goToTime(). The keys of
// the Playback menu press the buttons (PlaybackKeys).
//
// Threads: main thread, except the session's reports, which come through a
// PlaybackPanelPort of its own (port_) from any session thread and are posted
// to the main thread. A play state the panel requested itself is applied at
// once on the main thread; only reports from session threads (the receive
// loop's first pause) are posted, and what is shown when the post arrives is
// the session's state at that moment, so a press made meanwhile (Go before
// the first pause is applied) is never undone by it.
#pragma once
#include <QIcon>
#include <QPointer>
#include <cstdint>
#include <memory>

#include "app/calenda_ctrl.h"
#include "app/day_timeline.h"
#include "app/main_dialog.h"
#include "playback/playback_session.h"
#include "app/playback_keys.h"
#include "app/playback_session_factory.h"

namespace Ui {
class SearchDialog;
}

namespace vyx {

class ExportDialog;

class SearchDialog : public Main_Dialog, public CalendarParent {
  Q_OBJECT

 public:
  static constexpr int kTimerIntervalMs = 500;

  explicit SearchDialog(const PlaybackSessionFactory& factory, QWidget* parent = nullptr);
  // Ends the session and waits for its threads before the controls go.
  ~SearchDialog() override;

  // searchTransfer:: — sends the play-state code with a start time (0: none)
  // for the channels of the display channel mask, then shows the code's text
  // and enables the buttons by it. Only while connected.
  void searchTransfer(int code, std::int64_t time);
  int currPlaySpeed() const;
  CalendaCtrl* calendar() const;
  DayTimeline* timeline() const { return timeline_; }
  PlaybackKeys* keys() const { return keys_; }
  // File > Export Video… and the Export button: the export dialog for this
  // panel's DVR (one at a time; raised when open already). Its own session
  // takes `exportOptions()` (tests point name resolution at loopback).
  ExportDialog* openExportDialog();
  ExportDialog* exportDialog() const;
  void setExportOptions(PlaybackSessionOptions options) { exportOptions_ = std::move(options); }

  // Plays from a time of a day, as Go does: `dayStart` is the day's 00:00
  // (the calendar's selected day, whose daylight-saving window applies) and
  // `secondOfDay` the time typed or picked, as the DVR's clock shows it (no
  // range check: 25:00 is the next day's 01:00). The DVR is asked for the
  // recorded time that shows as that time (play::recordedForShown). Returns
  // false, and sends nothing, without a day, while not connected, or when
  // the time lies outside what the commands can carry (an alert names the
  // time fields).
  bool goToTime(std::int64_t dayStart, std::int64_t secondOfDay);

  // CalendarParent (main thread).
  void logDate(std::int64_t monthStart) override;
  void logTimeLine(std::int64_t dayStart) override;
  void resetSearchControls(bool flag) override;
  // Go and the time fields: enabled only when `flag` is and the calendar's
  // selected day may be played (selectedDayPlayable).
  void setGoBackEnabled(bool flag) override;

  // Stops the session and the timer (without waiting) and disables the
  // playback controls.
  void reset() override;

 public slots:
  void playButtonPressed();
  void rewButtonPressed();
  void ffButtonPressed();
  void reverseFrameButtonPressed();
  void fowardFrameButtonPressed();
  void goBackButtonPressed();
  // Plays the selected day from `seconds` after its 00:00 the way Go does:
  // the time goes into the hour, minute and second fields, then Go.
  void goToTimeOfDay(int seconds);
  // searchTimerProc: every half second.
  void timerProc() override;

 signals:
  // Once per session: the panel is connected and the session has sent its
  // first pause (every channel logged in): requests may follow.
  void sessionReady();
  // The DVR's time line of the selected day (its daylight-saving window)
  // has reached the calendar.
  void timeLineAnswered();

 protected:
  // setSplitMode: pause, the new page's channels in the mask, resume.
  void pageChanged() override;
  void panelStateChanged(PanelState previous) override;

 private:
  class Port;

  void applyPlayState(int code);
  void disablePlaybackControls();
  void swapPlayImages();
  void putPlayButtonAtRest();
  // Disabled, with the picture of a fresh window ("play").
  void disablePlayButton();
  void showPlaybackTime();
  void announceWhenReady();

  std::unique_ptr<Ui::SearchDialog> sui_;
  std::unique_ptr<Port> port_;
  PlaybackSessionControl* playback_ = nullptr;  // owned by the panel's session
  PlaybackKeys* keys_ = nullptr;                 // child object
  QIcon playIcon_, pauseIcon_;
  DayTimeline* timeline_ = nullptr;  // child widget
  QPointer<ExportDialog> export_;    // child window, deleted on close
  PlaybackSessionOptions exportOptions_;
  // The session's own first pause has been applied; sessionReady() sent.
  bool sessionPaused_ = false, readyAnnounced_ = false;
};

}  // namespace vyx
