// VYX_ClientAppDelegate: the application-level answers of the client. Closing
// the last window quits; quitting logs "Terminate". It keeps a reference to
// the first live window (`window`), which goes when that window is deleted.
// Main thread only.
#pragma once
#include <QObject>
#include <QPointer>

class QApplication;

namespace vyx {

class MainWindow;

class VYX_ClientAppDelegate : public QObject {
  Q_OBJECT

 public:
  // Applies the answers below to the application.
  explicit VYX_ClientAppDelegate(QApplication& app);

  bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }
  // Runs as the event loop ends; the application terminates right after.
  void applicationShouldTerminate();

  MainWindow* window() const;
  void setWindow(MainWindow* window);

 private:
  QPointer<MainWindow> window_;
};

}  // namespace vyx
