// Remote setup from the menu: the setup page address by device type, the
// addresses refused, the browser hand-over (recorded, never launched), and
// the "Remote Setup" face of a connected panel's entry button leading there.
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QtTest>
#include <memory>

#include "app/main_dialog.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "fake_session.h"
#include "app/remote_setup_url.h"
#include "qt_log_lines.h"

using namespace vyx;
using vyx::test::FakeFactory;

// Drives MainMenu over a fake session factory, with the URL opener replaced so that each open is
// recorded in opened_ and answered with openerAnswer_.
class RemoteSetupTest : public QObject {
  Q_OBJECT

  std::unique_ptr<FakeFactory> fake_;
  std::unique_ptr<MainMenu> menu_;
  QList<QUrl> opened_;
  // What the recording opener reports back; false makes the menu treat the browser launch as
  // failed.
  bool openerAnswer_ = true;
  std::unique_ptr<test::LogCapture> log_;

  QStringList logLines() const { return test::qtLines(*log_); }

 private slots:
  // Test mode points the standard locations at test folders, keeping the run out of the user's own
  // ones.
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
  // Every test starts with a fresh log capture, factory and menu, and an opener that succeeds.
  void init() {
    log_ = std::make_unique<test::LogCapture>();
    fake_ = std::make_unique<FakeFactory>();
    menu_ = std::make_unique<MainMenu>(fake_->factory());
    opened_.clear();
    openerAnswer_ = true;
    menu_->setUrlOpener([this](const QUrl& url) {
      opened_ << url;
      return openerAnswer_;
    });
  }
  // Torn down in reverse order of construction: the menu goes before the factory it was built
  // from, and the log capture goes last.
  void cleanup() {
    menu_.reset();
    fake_.reset();
    log_.reset();
  }

  void pageAddress_data() {
    QTest::addColumn<int>("devType");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("webPort");
    QTest::addColumn<QString>("expected");  // empty: no address
    // Type 0 leaves the port out, so 8080 never shows; type 1 writes even the default port 80.
    QTest::newRow("type 0 ignores the port")
        << 0 << "192.0.2.10" << 8080 << "http://192.0.2.10/index.html?setup";
    QTest::newRow("type 1 writes port 80")
        << 1 << "192.0.2.10" << 80 << "http://192.0.2.10:80/index.html?client";
    QTest::newRow("type 2") << 2 << "dvr.example" << 8080 << "http://dvr.example:8080/cgi-bin/websetup.cgi";
    // Type 7 has no form of its own and takes type 2's form.
    QTest::newRow("other types as 2")
        << 7 << "dvr.example" << 81 << "http://dvr.example:81/cgi-bin/websetup.cgi";
    // An IPv6 literal is put in brackets before the port.
    QTest::newRow("IPv6 literal") << 1 << "2001:db8::1" << 80 << "http://[2001:db8::1]:80/index.html?client";
    // From here on, each row has an address or port that cannot make a host and port, so the
    // expected text is empty.
    QTest::newRow("empty address") << 1 << "" << 80 << "";
    QTest::newRow("a path") << 1 << "dvr.example/x?y=1" << 80 << "";
    QTest::newRow("a user part") << 2 << "admin:pw@dvr.example" << 80 << "";
    QTest::newRow("a port of its own") << 0 << "dvr.example:99" << 80 << "";
    QTest::newRow("a space") << 0 << "dvr example" << 80 << "";
    QTest::newRow("port above 65535") << 1 << "192.0.2.10" << 65536 << "";
    QTest::newRow("negative port") << 2 << "192.0.2.10" << -1 << "";
  }
  // The three address forms, and addresses that cannot be one: the menu
  // remembers the request, opens the page once, or opens nothing.
  void pageAddress() {
    QFETCH(int, devType);
    QFETCH(QString, address);
    QFETCH(int, webPort);
    QFETCH(QString, expected);
    // An invalid default QUrl prints as an empty string, which matches the empty expected value.
    QCOMPARE(remoteSetupUrl(devType, address, webPort).toString(), expected);

    // The menu stores all four arguments even when no address can be built, and calls the opener
    // at most once.
    menu_->OpenRemoteSetupDevType(devType, address, webPort, QStringLiteral("Shop"));
    QCOMPARE(menu_->remoteSetupDevType(), devType);
    QCOMPARE(menu_->remoteSetupIpDns(), address);
    QCOMPARE(menu_->remoteSetupWebPort(), webPort);
    QCOMPARE(menu_->remoteSetupName(), QStringLiteral("Shop"));
    if (expected.isEmpty()) {
      QVERIFY(opened_.isEmpty());
    } else {
      QCOMPARE(opened_.size(), 1);
      QCOMPARE(opened_.first().toString(), expected);
      QVERIFY(logLines().contains(expected));
    }
  }

  void browserFailureIsLogged() {
    // The opener still records the call but answers false, and the menu logs err:-1.
    openerAnswer_ = false;
    menu_->OpenRemoteSetupDevType(1, QStringLiteral("192.0.2.10"), 80, QStringLiteral("x"));
    QCOMPARE(opened_.size(), 1);
    QVERIFY(logLines().contains(QStringLiteral("MainMenu::OpenRemoteSetupDevType: err:-1")));
  }

  void entryButton_data() {
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<QString>("expected");
    // Only the device type picks the page form: 199 gets the client page, 200 the CGI page, both
    // on the session's web port 8088.
    QTest::newRow("device type 199") << 199 << "http://192.0.2.44:8088/index.html?client";
    QTest::newRow("device type 200") << 200 << "http://192.0.2.44:8088/cgi-bin/websetup.cgi";
  }
  // A connected admin's "Remote Setup" opens the page of the address the
  // session connected to, with the DVR's web port; the site book stays shut.
  void entryButton() {
    QFETCH(int, deviceType);
    QFETCH(QString, expected);
    MainWindow* w = menu_->openLiveWindow();
    Main_Dialog* dlg = w->dialog();
    dlg->setConnInfo(QStringLiteral("shop.ddns.example"), QStringLiteral("5445"), QStringLiteral("Admin"),
                     QStringLiteral("pw"));
    dlg->connectButtonPressed();
    // The session made for the connect press is the last one the fake factory made.
    auto* session = fake_->made.back();
    session->login.device_type = deviceType;
    session->login.web_port = 8088;
    session->address = "192.0.2.44";
    // The state is reported as if from the session's thread, so it arrives through the event loop;
    // the panel is polled until it changes.
    session->reportFromThread([](PanelPort& p) { p.showConnState(ConnState::Connected); });
    QTRY_VERIFY(dlg->panelState() == Main_Dialog::PanelState::Connected);

    auto* button = dlg->findChild<QPushButton*>(QStringLiteral("m_entryAndSetupButton"));
    QCOMPARE(button->text(), QStringLiteral("Remote Setup"));
    button->click();
    QCOMPARE(opened_.size(), 1);
    // The page uses the session's address, not the DNS name typed into the panel, while the stored
    // name is the typed one.
    QCOMPARE(opened_.first().toString(), expected);
    QCOMPARE(menu_->remoteSetupName(), QStringLiteral("shop.ddns.example"));
    QVERIFY(!menu_->isSiteEntryOpened());
    QVERIFY(!menu_->siteEntryWindow());
  }
};

QTEST_MAIN(RemoteSetupTest)
#include "remote_setup_test.moc"
