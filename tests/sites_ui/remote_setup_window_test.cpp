// The in-application remote setup window and its web view (Qt WebEngine,
// offscreen) against a page served by the test itself on 127.0.0.1: the
// page's address and the window title, the page's JavaScript alert caught
// and shown through the native alert, and the modal run that ends on close.
#include "app/remote_setup_window.h"

#include <QTimer>
#include <QWebEngineProfile>
#include <QtTest>
#include <memory>

#include "local_http_server.h"
#include "app/remote_setup_page.h"
#include "app/remote_setup_web_view.h"
#include "qt_log_lines.h"

using namespace vyx;

namespace {

const QByteArray kAlertPage =
    "<!DOCTYPE html><html><head><title>DVR setup</title></head><body>"
    "<script>alert('Settings saved <b>now</b>');</script></body></html>";

// Generous: the web engine's first start takes a second or two.
constexpr int kPageTimeoutMs = 20000;

}  // namespace

class RemoteSetupWindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::LogCapture> log_;

  QStringList logLines() const { return test::qtLines(*log_); }

 private slots:
  void init() {
    log_ = std::make_unique<test::LogCapture>();
  }
  void cleanup() {
    log_.reset();
  }

  // The window runs modally, loads the setup page of a type 1 DVR from the
  // local server, answers its alert itself (with the message as plain text)
  // and ends its modal run when it is closed.
  void windowLoadsThePageAndShowsItsAlert() {
    LocalHttpServer server(kAlertPage);
    QVERIFY(server.listening());
    RemoteSetupWindow window(1, QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("Shop DVR"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Remote Setup - Shop DVR:%1").arg(server.port()));
    QCOMPARE(window.url().toString(),
             QStringLiteral("http://127.0.0.1:%1/index.html?client").arg(server.port()));

    QStringList alerts;
    QWidget* alertParent = nullptr;
    window.setAlertFunction([&](QWidget* parent, const QString& message) {
      alerts << message;
      alertParent = parent;
      window.close();  // the user answers OK, then closes the window
    });
    QTimer::singleShot(kPageTimeoutMs, &window, &QWidget::close);  // never hang
    QCOMPARE(window.runModal(), int(QDialog::Rejected));

    QCOMPARE(alerts, QStringList{QStringLiteral("Settings saved <b>now</b>")});
    QCOMPARE(alertParent, &window);
    QCOMPARE(server.requestLines().value(0), QStringLiteral("GET /index.html?client HTTP/1.1"));
    QVERIFY(logLines().contains(
        QStringLiteral("RemoteSetupWindow received runJavaScriptAlertPanelWithMessage with "
                       "'Settings saved <b>now</b>'")));
  }

  // On its own, the web view answers a page's alert the same way.
  void viewOnItsOwnShowsTheAlert() {
    LocalHttpServer server(kAlertPage);
    QVERIFY(server.listening());
    RemoteSetupWebView view;
    QStringList alerts;
    view.setAlertFunction([&](QWidget* parent, const QString& message) {
      QCOMPARE(parent, &view);
      alerts << message;
    });
    view.load(QUrl(QStringLiteral("http://127.0.0.1:%1/cgi-bin/websetup.cgi").arg(server.port())));
    view.show();
    QTRY_COMPARE_WITH_TIMEOUT(alerts.size(), 1, kPageTimeoutMs);
    QCOMPARE(alerts.first(), QStringLiteral("Settings saved <b>now</b>"));
    QVERIFY(view.page()->profile()->isOffTheRecord());
    QVERIFY(logLines().contains(
        QStringLiteral("RemoteSetupWebView received runJavaScriptAlertPanelWithMessage with "
                       "'Settings saved <b>now</b>'")));
  }

  // An address that cannot be a host loads nothing.
  void noPageForABadAddress() {
    RemoteSetupWindow window(2, QStringLiteral("dvr.example/../x"), 80, QStringLiteral("x"));
    QVERIFY(!window.url().isValid());
    QVERIFY(window.remoteSetupView()->url().isEmpty());
    QCOMPARE(window.windowTitle(), QStringLiteral("Remote Setup - x:80"));
  }
};

QTEST_MAIN(RemoteSetupWindowTest)
#include "remote_setup_window_test.moc"
