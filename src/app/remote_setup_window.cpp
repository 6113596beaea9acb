/*
 * A dialog that loads a DVR's setup page into its web view. It takes over the page's alert
 * handler, so alerts are logged under the window's name and shown through the window's own alert
 * function rather than the view's. The URL is built once, in the constructor.
 */
#include "app/remote_setup_window.h"

#include "common/log.h"
#include "app/remote_setup_page.h"
#include "app/remote_setup_url.h"
#include "ui_remote_setup_window.h"

namespace vyx {

RemoteSetupWindow::RemoteSetupWindow(int devType, const QString& ipDns, int webPort, const QString& name,
                                     QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::RemoteSetupWindow>()), alert_(showJavaScriptAlert) {
  ui_->setupUi(this);
  // The window, not the view, answers the page's alerts.
  ui_->remoteSetupView->setupPage()->setAlertHandler(
      [this](const QString& message) { runJavaScriptAlertPanelWithMessage(message); });
  // An address that cannot be built leaves the view unloaded, and url() then returns the empty
  // QUrl.
  url_ = remoteSetupUrl(devType, ipDns, webPort);
  if (url_.isValid()) {
    VYX_LOG(Sites, "%s", url_.toString().toUtf8().constData());
    ui_->remoteSetupView->load(url_);
  }
  // The title always shows the given webPort, even for device type 0, whose address carries no
  // port. For example, port 8080 still shows as ":8080".
  setWindowTitle(QStringLiteral("Remote Setup - %1:%2").arg(name).arg(webPort));
}

RemoteSetupWindow::~RemoteSetupWindow() = default;

RemoteSetupWebView* RemoteSetupWindow::remoteSetupView() const {
  return ui_->remoteSetupView;
}

void RemoteSetupWindow::runJavaScriptAlertPanelWithMessage(const QString& message) {
  VYX_LOG(Sites, "%s received %s with '%s'", "RemoteSetupWindow", "runJavaScriptAlertPanelWithMessage",
          message.toUtf8().constData());
  // alert_ defaults to showJavaScriptAlert, and the window is the parent of its box.
  alert_(this, message);
}

}  // namespace vyx
