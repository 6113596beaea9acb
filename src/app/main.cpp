// vyx-client: the desktop client. It reads its options, then opens the first
// live window (with the size and position the last one had; with --playback a
// playback window); the File menu and the toolbar open more.
#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "app/app_delegate.h"
#include "app/bench_report.h"
#include "app/command_line.h"
#include "app/desktop_actions.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/playback_session_factory.h"
#include "app/session_factory.h"
#include "common/heap_memory.h"
#include "common/log.h"

namespace {

// Qt's own warnings go to the same log as ours.
void qtMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
  VYX_LOG(App, "qt: %s", text.toUtf8().constData());
}

QStringList argumentList(int argc, char** argv) {
  QStringList list;
  for (int i = 0; i < argc; ++i) list << QString::fromLocal8Bit(argv[i]);
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  const vyx::CommandLine options(argumentList(argc, argv));
  if (const auto code = options.exitCode()) {
    std::fputs(options.output().toLocal8Bit().constData(), options.toStdErr() ? stderr : stdout);
    return *code;
  }
  vyx::mapLargeBuffersSeparately();
  qInstallMessageHandler(qtMessage);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("VYX Client"));
  QApplication::setDesktopFileName(QStringLiteral("org.vyx.client"));
  auto* delegate = new vyx::VYX_ClientAppDelegate(app);  // a child of app
  vyx::MainMenu menu(vyx::defaultSessionFactory(), vyx::defaultPlaybackSessionFactory());
  if (options.playback()) {
    menu.openSearchWindow();
  } else {
    vyx::MainWindow* window = menu.openLiveWindow();
    vyx::DesktopActions::restoreWindowGeometry(*window);
    delegate->setWindow(window);
    vyx::startBenchReportFromEnvironment(menu, window);  // bench/ only
  }
  if (options.quitAfterSeconds() > 0)
    QTimer::singleShot(options.quitAfterSeconds() * 1000, &app, &QApplication::closeAllWindows);
  return QApplication::exec();
}
