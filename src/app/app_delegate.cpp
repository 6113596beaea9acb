/*
 * Sets up the client's application-level behaviour: the constructor sets
 * quit-on-last-window-closed and ties the quit signal to a log line, and the window is held
 * weakly.
 */
#include "app/app_delegate.h"

#include <QApplication>

#include "app/main_window.h"
#include "common/log.h"

namespace vyx {

VYX_ClientAppDelegate::VYX_ClientAppDelegate(QApplication& app) : QObject(&app) {
  QApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
  connect(&app, &QCoreApplication::aboutToQuit, this, &VYX_ClientAppDelegate::applicationShouldTerminate);
}

MainWindow* VYX_ClientAppDelegate::window() const {
  return window_.data();
}

void VYX_ClientAppDelegate::setWindow(MainWindow* window) {
  // QPointer clears itself when the window is destroyed, so window() then returns null.
  window_ = window;
}

void VYX_ClientAppDelegate::applicationShouldTerminate() {
  VYX_LOG(App, "Terminate");
}

}  // namespace vyx
