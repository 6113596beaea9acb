// MainMenu: the application's menu commands and the meeting point of the live
// windows. `new:` (newWindow) opens a further, independent live window with
// its own panel and session; `search:` (search) opens a playback window
// through the opener the playback side installs, and its items stay disabled
// until one is installed (validateMenuItem).
//
// The menu keeps track of the live windows it opened; a closed window deletes
// itself once its session has ended, and the menu deletes those still left
// when it goes (at application exit), each waiting for its session's threads.
//
// Main thread only.
#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

#include "app/session_factory.h"

class QAction;

namespace vyx {

class MainWindow;

class MainMenu : public QObject {
  Q_OBJECT

 public:
  using PlaybackOpener = std::function<void()>;

  explicit MainMenu(SessionFactory factory, QObject* parent = nullptr);
  ~MainMenu() override;

  // Opens and shows a live window (the first one at start, and `new:`).
  MainWindow* openLiveWindow();
  // Live windows opened by this menu that still exist (closed ones may linger
  // until their sessions have ended).
  QList<MainWindow*> windows() const;

  // Installs what `search:` opens; an empty opener disables the playback items.
  void setPlaybackOpener(PlaybackOpener opener);
  // Whether a menu or toolbar item of a live window is enabled: the playback
  // items ("actionSearch", "actionPlayback") need a playback opener, every
  // other item is always enabled.
  bool validateMenuItem(const QAction* item) const;

 public slots:
  void newWindow();
  void search();

 signals:
  // validateMenuItem() may now answer differently.
  void menuValidationChanged();

 private:
  SessionFactory factory_;
  PlaybackOpener playbackOpener_;
  QList<QPointer<MainWindow>> windows_;
};

}  // namespace vyx
