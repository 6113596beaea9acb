/*
 * Sends a page's JavaScript alert to the installed handler, or to QWebEnginePage's own dialog when
 * none is set.
 */
#include "app/remote_setup_page.h"

namespace vyx {

RemoteSetupPage::RemoteSetupPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {}

void RemoteSetupPage::javaScriptAlert(const QUrl& securityOrigin, const QString& message) {
  if (handler_)
    handler_(message);
  else
    QWebEnginePage::javaScriptAlert(securityOrigin, message);
}

}  // namespace vyx
