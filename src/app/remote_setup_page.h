// RemoteSetupPage: the web page of the remote setup view. It hands a page's
// JavaScript alert (window.alert) to its alert handler instead of Qt's own
// dialog, so the view or window that shows it decides how it is answered.
// Main thread only (Qt WebEngine calls it there).
#pragma once
#include <QWebEnginePage>
#include <functional>

namespace vyx {

class RemoteSetupPage : public QWebEnginePage {
  Q_OBJECT

 public:
  using AlertHandler = std::function<void(const QString& message)>;

  RemoteSetupPage(QWebEngineProfile* profile, QObject* parent);

  void setAlertHandler(AlertHandler handler) { handler_ = std::move(handler); }

 protected:
  void javaScriptAlert(const QUrl& securityOrigin, const QString& message) override;

 private:
  AlertHandler handler_;
};

}  // namespace vyx
