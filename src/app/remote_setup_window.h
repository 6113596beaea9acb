// RemoteSetupWindow: a window that shows a DVR's setup page inside the
// application, in its web view (remoteSetupView). It is made with what the
// application menu remembers of the last remote setup request (device type,
// DVR address, web port, the name to show), builds the page's address like
// the browser path does (remote_setup_url.h), loads it, and is titled
// "Remote Setup - <name>:<web port>". It answers the page's JavaScript alerts
// itself: logged, then shown as a native alert with one "OK" button.
//
// runModal() runs it application-modally until it is closed (closing ends the
// modal run). Main thread only.
#pragma once
#include <QDialog>
#include <QUrl>
#include <memory>

#include "app/remote_setup_web_view.h"

namespace Ui {
class RemoteSetupWindow;
}

namespace vyx {

class RemoteSetupWindow : public QDialog {
  Q_OBJECT

 public:
  RemoteSetupWindow(int devType, const QString& ipDns, int webPort, const QString& name,
                    QWidget* parent = nullptr);
  ~RemoteSetupWindow() override;

  RemoteSetupWebView* remoteSetupView() const;
  // The page loaded, or an empty QUrl when none could be built.
  const QUrl& url() const { return url_; }
  void setAlertFunction(JavaScriptAlertFunction alert) { alert_ = std::move(alert); }
  // Runs the window modally; returns when it is closed.
  int runModal() { return exec(); }
  // A page's alert: logs "RemoteSetupWindow received
  // runJavaScriptAlertPanelWithMessage with '<message>'", then shows it.
  void runJavaScriptAlertPanelWithMessage(const QString& message);

 private:
  std::unique_ptr<Ui::RemoteSetupWindow> ui_;
  QUrl url_;
  JavaScriptAlertFunction alert_;
};

}  // namespace vyx
