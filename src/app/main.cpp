// vyx-client: the desktop client. It opens the first live window (with
// --playback: a playback window); the File menu and the toolbar open more.
#include <QApplication>

#include "app/app_delegate.h"
#include "app/bench_report.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/playback_session_factory.h"
#include "app/session_factory.h"
#include "common/log.h"

namespace {

// Qt's own warnings go to the same log as ours.
void qtMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
  VYX_LOG(App, "qt: %s", text.toUtf8().constData());
}

}  // namespace

int main(int argc, char** argv) {
  qInstallMessageHandler(qtMessage);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("VYX Client"));
  auto* delegate = new vyx::VYX_ClientAppDelegate(app);  // a child of app
  vyx::MainMenu menu(vyx::defaultSessionFactory(), vyx::defaultPlaybackSessionFactory());
  if (QApplication::arguments().contains(QStringLiteral("--playback"))) {
    menu.openSearchWindow();
  } else {
    vyx::MainWindow* window = menu.openLiveWindow();
    delegate->setWindow(window);
    vyx::startBenchReportFromEnvironment(window);  // bench/run-gui.sh only
  }
  return QApplication::exec();
}
