/*
 * Builds the setup view. A private profile holds a RemoteSetupPage whose alerts come back to the
 * view. The view logs each alert and passes it to a replaceable alert function, which by default
 * is a plain-text message box.
 */
#include "app/remote_setup_web_view.h"

#include <QMessageBox>
#include <QWebEngineProfile>

#include "common/log.h"
#include "app/remote_setup_page.h"

namespace vyx {

void showJavaScriptAlert(QWidget* parent, const QString& message) {
  QMessageBox box(QMessageBox::NoIcon, QString(), message, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

RemoteSetupWebView::RemoteSetupWebView(QWidget* parent)
    : QWebEngineView(parent), alert_(showJavaScriptAlert) {
  profile_ = new QWebEngineProfile(this);  // no storage name: off the record
  page_ = new RemoteSetupPage(profile_, this);
  // The page calls back into the view, not into alert_ directly, so a later setAlertFunction takes
  // effect for every alert after it.
  page_->setAlertHandler([this](const QString& message) { runJavaScriptAlertPanelWithMessage(message); });
  setPage(page_);
}

// The profile, a child of the view, would otherwise be deleted with the children and could precede
// the page.
RemoteSetupWebView::~RemoteSetupWebView() {
  // A profile must not go before its pages.
  delete page_;
}

void RemoteSetupWebView::runJavaScriptAlertPanelWithMessage(const QString& message) {
  VYX_LOG(Sites, "%s received %s with '%s'", "RemoteSetupWebView", "runJavaScriptAlertPanelWithMessage",
          message.toUtf8().constData());
  // The view is the parent, so the default box is modal over it.
  alert_(this, message);
}

}  // namespace vyx
