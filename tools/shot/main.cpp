// vyx-client-shot: opens the client's live window exactly as vyx-client does,
// presses its Connect button (the fields hold the defaults: the simulator's
// address, port, ID and password), waits, and saves what the display shows of
// the window as PNG. Used by the README's demo command under a virtual display.
//
//   vyx-client-shot --output FILE [--seconds S] [--width W --height H]
#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/app_delegate.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/session_factory.h"

int main(int argc, char** argv) {
  QString output = QStringLiteral("screenshot.png");
  double seconds = 6.0;
  int width = 1280, height = 860;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--output")) output = QString::fromLocal8Bit(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--width")) width = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--height")) height = std::atoi(argv[i + 1]);
    else {
      std::fprintf(stderr, "usage: vyx-client-shot --output FILE [--seconds S] [--width W --height H]\n");
      return 2;
    }
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("VYX Client"));
  auto* delegate = new vyx::VYX_ClientAppDelegate(app);
  vyx::MainMenu menu(vyx::defaultSessionFactory());
  vyx::MainWindow* window = menu.openLiveWindow();
  delegate->setWindow(window);
  window->resize(width, height);
  window->move(0, 0);

  QTimer::singleShot(500, window, [window] {
    if (auto* b = window->findChild<QPushButton*>(QStringLiteral("m_connectButton"))) b->click();
  });
  int rc = 1;
  QTimer::singleShot(static_cast<int>(seconds * 1000) + 500, window, [&] {
    QScreen* screen = window->screen();
    QPixmap shot = screen ? screen->grabWindow(window->winId()) : QPixmap();
    if (shot.isNull() || shot.width() < 10) shot = window->grab();
    rc = shot.save(output, "PNG") ? 0 : 1;
    std::printf("%s %s (%dx%d)\n", rc == 0 ? "wrote" : "could not write", qPrintable(output), shot.width(),
                shot.height());
    window->close();
    QApplication::quit();
  });
  QApplication::exec();
  return rc;
}
