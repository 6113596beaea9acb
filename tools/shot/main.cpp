// vyx-client-shot: opens the client's live window exactly as vyx-client does,
// presses its Connect button (the fields hold the defaults: the simulator's
// address, port, ID and password), waits, and saves what the display shows of
// the window as PNG. Used by the README's demo command under a virtual display.
// With --playback it opens a playback window instead, connects it, picks the
// newest recorded day on the calendar, plays it from --play-at and saves the
// window 3 s after every pane has shown a picture (or after --seconds, then
// at most, since the simulator encodes its recordings on their first play).
// --layout N shows N panes first; --zoom zooms the first pane as three
// notches of the wheel do about its label once it plays (playback only).
// --stream-info turns View > Stream Info on.
//
//   vyx-client-shot --output FILE [--seconds S] [--width W --height H] [--port P]
//                   [--layout N] [--stream-info] [--playback [--play-at HH:MM:SS] [--zoom]]
// --port replaces the default port in the window's port field.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/app_delegate.h"
#include "app/main_dialog.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/playback_session_factory.h"
#include "app/search_window.h"
#include "app/session_factory.h"
#include "playback_shot.h"

int main(int argc, char** argv) {
  QString output = QStringLiteral("screenshot.png");
  double seconds = 6.0;
  int width = 1280, height = 860;
  bool playback = false, zoom = false, streamInfo = false;
  int layout = 0;
  QString playAt = QStringLiteral("10:00:00");
  QString port;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--playback")) {
      playback = true;
      continue;
    }
    if (!std::strcmp(argv[i], "--zoom")) {
      zoom = true;
      continue;
    }
    if (!std::strcmp(argv[i], "--stream-info")) {
      streamInfo = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "%s needs a value\n", argv[i]);
      return 2;
    }
    if (!std::strcmp(argv[i], "--output")) output = QString::fromLocal8Bit(argv[++i]);
    else if (!std::strcmp(argv[i], "--play-at")) playAt = QString::fromLocal8Bit(argv[++i]);
    else if (!std::strcmp(argv[i], "--port")) port = QString::fromLocal8Bit(argv[++i]);
    else if (!std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--width")) width = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--height")) height = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--layout")) layout = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr,
                   "usage: vyx-client-shot --output FILE [--seconds S] [--width W --height H]"
                   " [--port P] [--layout N] [--stream-info] [--playback [--play-at HH:MM:SS] [--zoom]]\n");
      return 2;
    }
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("VYX Client"));
  auto* delegate = new vyx::VYX_ClientAppDelegate(app);
  vyx::MainMenu menu(vyx::defaultSessionFactory(), vyx::defaultPlaybackSessionFactory());
  QMainWindow* window = nullptr;
  if (playback) {
    vyx::SearchWindow* search = menu.openSearchWindow();
    window = search;
    QTimer::singleShot(500, search, [search, playAt] { vyx::shot::playNewestRecordedDay(search, playAt); });
  } else {
    vyx::MainWindow* live = menu.openLiveWindow();
    delegate->setWindow(live);
    window = live;
    QTimer::singleShot(500, live, [live] {
      if (auto* b = live->findChild<QPushButton*>(QStringLiteral("m_connectButton"))) b->click();
    });
  }
  window->resize(width, height);
  window->move(0, 0);
  if (!port.isEmpty())
    if (auto* f = window->findChild<QLineEdit*>(QStringLiteral("m_textField_Port"))) f->setText(port);
  if (layout > 0)
    if (auto* panel = window->findChild<vyx::Main_Dialog*>()) panel->setSplitMode(layout, 0, 0);
  if (streamInfo)
    if (auto* a = window->findChild<QAction*>(QStringLiteral("actionStreamInfo"))) a->setChecked(true);

  int rc = 1;
  bool saved = false;
  const auto save = [&] {
    if (saved) return;
    saved = true;
    QScreen* screen = window->screen();
    QPixmap shot = screen ? screen->grabWindow(window->winId()) : QPixmap();
    if (shot.isNull() || shot.width() < 10) shot = window->grab();
    rc = shot.save(output, "PNG") ? 0 : 1;
    std::printf("%s %s (%dx%d)\n", rc == 0 ? "wrote" : "could not write", qPrintable(output), shot.width(),
                shot.height());
    window->close();
    QApplication::quit();
  };
  QTimer::singleShot(static_cast<int>(seconds * 1000) + 500, window, save);
  if (playback)
    vyx::shot::whenPlaying(static_cast<vyx::SearchWindow*>(window), [&] {
      if (zoom) vyx::shot::zoomPane(static_cast<vyx::SearchWindow*>(window), 0);
      QTimer::singleShot(3000, window, save);
    });
  QApplication::exec();
  return rc;
}
