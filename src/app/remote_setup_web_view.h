// RemoteSetupWebView: the embedded web view that shows a DVR's setup page.
// Its page (RemoteSetupPage) lives in an off-the-record profile of its own:
// the DVR's admin pages leave no cache or cookies on disk. A JavaScript alert
// of the page is logged and shown as a native alert with its message and one
// "OK" button, modally (runJavaScriptAlertPanelWithMessage); the window that
// holds the view may take the alerts over (RemoteSetupWindow does).
// Main thread only.
#pragma once
#include <QWebEngineView>
#include <functional>

class QWebEngineProfile;

namespace vyx {

class RemoteSetupPage;

// Shows `message` with one "OK" button, modally. Tests replace it to record
// the message instead of running a modal loop.
using JavaScriptAlertFunction = std::function<void(QWidget* parent, const QString& message)>;

// The default: a message box whose text is the message as plain text (a
// page's markup is never rendered in a native alert).
void showJavaScriptAlert(QWidget* parent, const QString& message);

class RemoteSetupWebView : public QWebEngineView {
  Q_OBJECT

 public:
  explicit RemoteSetupWebView(QWidget* parent = nullptr);
  ~RemoteSetupWebView() override;

  RemoteSetupPage* setupPage() const { return page_; }
  void setAlertFunction(JavaScriptAlertFunction alert) { alert_ = std::move(alert); }
  // A page's alert: logs "RemoteSetupWebView received
  // runJavaScriptAlertPanelWithMessage with '<message>'", then shows it.
  void runJavaScriptAlertPanelWithMessage(const QString& message);

 private:
  QWebEngineProfile* profile_ = nullptr;  // child; outlives page_
  RemoteSetupPage* page_ = nullptr;       // child; deleted first
  JavaScriptAlertFunction alert_;
};

}  // namespace vyx
