// The live window's desktop additions with a scripted session: layout keys,
// full screen, snapshots into the Pictures folder, the remembered fields and
// window geometry, the reconnect menu item and the DNS Server choice; the
// playback window's Playback menu. HOME and the settings folder point into a
// temporary folder.
#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <vector>

#include "app/app_settings.h"
#include "app/desktop_actions.h"
#include "app/dns_server_menu.h"
#include "app/grid_geometry.h"
#include "app/main_dialog.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/search_dialog.h"
#include "app/search_window.h"
#include "common/settings.h"
#include "app/video_ci_view.h"
#include "fake_desktop.h"
#include "manual_ticker.h"
#include "qt_child.h"
#include "test_picture.h"

using namespace vyx;
using vyx::test::child;

namespace {

constexpr std::int32_t kDvrClock = 1262304000;  // 2010-01-01 00:00:00 UTC

QString status(const Main_Dialog* d) {
  return child<QLineEdit>(d, "m_textField_Time")->text();
}

}  // namespace

class DesktopWindowTest : public QObject {
  Q_OBJECT

  test::FakeDesktop desktop_;

  MainWindow* openWindow() { return desktop_.openLiveWindow(); }
  // Presses Connect and has the session report that it is up.
  static void connectUp(Main_Dialog* d, test::FakeSession* session) {
    child<QPushButton>(d, "m_connectButton")->click();
    session->reportFromThread([](PanelPort& p) { p.showConnState(ConnState::Connected); });
    QTRY_VERIFY(d->panelState() == Main_Dialog::PanelState::Connected);
  }
  // The session ends on its own after showing `text`.
  static void endOnItsOwn(Main_Dialog* d, test::FakeSession* session, const char* text) {
    session->ended = SessionEnd{EndReason::Lost, 0, false, text};
    session->reportFromThread([text](PanelPort& p) {
      p.showStatus(text);
      p.showConnState(ConnState::Idle);
    });
    QTRY_VERIFY(d->panelState() != Main_Dialog::PanelState::Connected);
  }
  QStringList pictures() const {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation))
        .entryList(QDir::Files, QDir::Name);
  }

 private slots:
  void initTestCase() {
    QVERIFY(desktop_.setUp());
    QVERIFY(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation).startsWith(desktop_.home()));
  }
  void init() { desktop_.init(); }
  void cleanup() {
    desktop_.cleanup();
    QDir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)).removeRecursively();
  }

  // Each key presses its layout button: the same key again turns the page,
  // and a connected panel asks for the channels of the page it shows.
  void layoutKeysPressTheLayoutButtons() {
    MainWindow* w = openWindow();
    Main_Dialog* d = w->dialog();
    connectUp(d, desktop_.live().made.back());
    struct Press {
      Qt::Key key;
      int mode, page;
    };
    const Press presses[] = {{Qt::Key_4, 4, 0},  {Qt::Key_4, 4, 1},  {Qt::Key_4, 4, 2}, {Qt::Key_9, 9, 0},
                             {Qt::Key_0, 10, 0}, {Qt::Key_0, 10, 1}, {Qt::Key_6, 16, 0}, {Qt::Key_1, 1, 0}};
    for (const Press& p : presses) {
      desktop_.live().journal->clear();
      QTest::keyClick(w, p.key, Qt::ControlModifier);
      QCOMPARE(d->getSplitMode(), p.mode);
      QCOMPARE(d->getGroupCount(), p.page);
      const int first = p.mode * p.page;
      // QTest::toString() hands out a buffer the caller must free: the key's
      // text is built here instead, so the check leaks nothing.
      QVERIFY2(desktop_.live().journal->contains("live " + std::to_string(first % 16) + " 1"),
               qPrintable(QKeySequence(p.key).toString()));
    }
  }

  // F11 shows the video box alone on the whole window and lays the panes out
  // for it; F11 or Esc returns to the window as it was.
  void fullScreenShowsTheVideoBoxAlone() {
    MainWindow* w = openWindow();
    Main_Dialog* d = w->dialog();
    QWidget* box = child<QWidget>(d, "m_viewBox");
    QWidget* controls = child<QWidget>(d, "controls");

    for (Qt::Key leave : {Qt::Key_F11, Qt::Key_Escape}) {
      QTest::keyClick(w, Qt::Key_F11);
      QTRY_VERIFY(w->isFullScreen());
      QVERIFY(w->desktopActions()->fullScreenAction()->isChecked());
      QVERIFY(!w->menuBar()->isVisible());
      QVERIFY(!child<QWidget>(w, "toolbar")->isVisible());
      QVERIFY(!controls->isVisible());
      QTRY_COMPARE(w->size(), w->screen()->geometry().size());
      QTRY_COMPARE(box->size(), w->size());
      for (int ch : {0, 5, 15})
        QCOMPARE(d->imageView(ch)->geometry(), GridGeometry::widgetRect(16, ch, box->size()));

      QTest::keyClick(w, leave);
      QTRY_VERIFY(!w->isFullScreen());
      QVERIFY(!w->desktopActions()->fullScreenAction()->isChecked());
      QVERIFY(w->menuBar()->isVisible());
      QVERIFY(controls->isVisible());
      // The controls take their room again, and the panes fit the box.
      QTRY_VERIFY(box->width() + controls->width() <= w->width());
      QTRY_COMPARE(d->imageView(15)->geometry(), GridGeometry::widgetRect(16, 15, box->size()));
    }
    // Esc while not full screen does nothing to the window.
    QTest::keyClick(w, Qt::Key_Escape);
    QVERIFY(!w->isFullScreen());
  }

  // Ctrl+S writes the selected channel's picture at its own size, named with
  // the channel and the DVR time, and says where; without a picture it says
  // so and writes nothing.
  void snapshotSavesTheSelectedPicture() {
    MainWindow* w = openWindow();
    Main_Dialog* d = w->dialog();
    desktop_.live().made.back()->times[2] = kDvrClock + 5;
    d->imageView(2)->setImage(test::testPicture(2, 352, 240));
    d->setSelectChannel(2);

    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(pictures(), QStringList{QStringLiteral("CH-3_2010-01-01_00-00-05.png")});
    const QString path = QDir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation))
                             .filePath(QStringLiteral("CH-3_2010-01-01_00-00-05.png"));
    QCOMPARE(status(d), QStringLiteral("Snapshot saved to ") + path);
    const QImage saved(path);
    QCOMPARE(saved.size(), QSize(352, 240));  // not the pane's size
    for (const QPoint at : {QPoint(0, 0), QPoint(351, 0), QPoint(200, 100), QPoint(351, 239)})
      QCOMPARE(saved.pixel(at), test::testPatternAt(2, at.x(), at.y()));

    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);  // never overwrites
    QCOMPARE(pictures(), (QStringList{QStringLiteral("CH-3_2010-01-01_00-00-05-2.png"),
                                      QStringLiteral("CH-3_2010-01-01_00-00-05.png")}));

    d->setSelectChannel(5);
    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(status(d), QStringLiteral("No picture on CH-6 to save"));
    QCOMPARE(pictures().size(), 2);
  }

  // The fields of the last Connect and the last window's geometry come back
  // in the next window; the password is never stored.
  void fieldsAndGeometryAreRemembered() {
    MainWindow* w = openWindow();
    Main_Dialog* d = w->dialog();
    const QString defaultPassword = child<QLineEdit>(d, "m_textField_Pwd")->text();
    d->setConnInfo(QStringLiteral("dvr.example"), QStringLiteral("6001"), QStringLiteral("viewer"),
                   QStringLiteral("s3cret"));
    child<QPushButton>(d, "m_connectButton")->click();
    desktop_.live().made.back()->reportFromThread([](PanelPort& p) { p.showConnState(ConnState::Idle); });
    QTRY_VERIFY(d->panelState() == Main_Dialog::PanelState::Idle);
    w->setGeometry(60, 70, 1234, 777);
    QTRY_COMPARE(w->geometry(), QRect(60, 70, 1234, 777));
    QVERIFY(w->close());

    QSettings stored(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("vyx"), QStringLiteral("vyx-client"));
    for (const QString& key : stored.allKeys())
      QVERIFY2(!stored.value(key).toString().contains(QStringLiteral("s3cret")), qPrintable(key));

    MainWindow* next = desktop_.menu().openLiveWindow();
    Main_Dialog* n = next->dialog();
    QCOMPARE(child<QLineEdit>(n, "m_textField_IPDNS")->text(), QStringLiteral("dvr.example"));
    QCOMPARE(child<QLineEdit>(n, "m_textField_Port")->text(), QStringLiteral("6001"));
    QCOMPARE(child<QLineEdit>(n, "m_textField_ID")->text(), QStringLiteral("viewer"));
    QCOMPARE(child<QLineEdit>(n, "m_textField_Pwd")->text(), defaultPassword);
    QVERIFY(DesktopActions::restoreWindowGeometry(*next));
    QTRY_COMPARE(next->geometry(), QRect(60, 70, 1234, 777));
  }

  // The menu item turns reconnecting off (remembered for new windows) and on
  // again; the panel follows it when a session ends on its own.
  void reconnectMenuItem() {
    MainWindow* w = openWindow();
    Main_Dialog* d = w->dialog();
    test::FakeSession* session = desktop_.live().made.back();
    QAction* item = child<QAction>(w, "actionReconnect");
    QVERIFY(item->isChecked());

    item->trigger();
    QVERIFY(!AppSettings::reconnect());
    QVERIFY(!child<QAction>(openWindow(), "actionReconnect")->isChecked());
    connectUp(d, session);
    endOnItsOwn(d, session, "Disconnected");
    QVERIFY(d->panelState() == Main_Dialog::PanelState::Idle);
    QCOMPARE(status(d), QStringLiteral("Disconnected"));

    item->trigger();
    QVERIFY(AppSettings::reconnect());
    desktop_.live().journal->clear();
    connectUp(d, session);
    const std::string firstStart = desktop_.live().journal->lines().at(0);
    QVERIFY(firstStart.starts_with("start "));
    desktop_.live().journal->clear();
    test::ManualTicker* ticker = test::manualTicker(d);
    endOnItsOwn(d, session, "Disconnected");
    QVERIFY(d->panelState() == Main_Dialog::PanelState::Waiting);
    QCOMPARE(status(d), QStringLiteral("Reconnecting in 2 s..."));
    QVERIFY(ticker->second());
    QVERIFY(ticker->second());
    QVERIFY(d->panelState() == Main_Dialog::PanelState::Connecting);
    QVERIFY(desktop_.live().journal->contains(firstStart));  // the same fields
  }

  // Options > DNS Server: the default servers, the system's resolver or one
  // typed server (dotted IPv4, else refused with an alert and the earlier
  // choice kept), remembered, and given to every session started afterwards
  // in any window, live and playback.
  void dnsServerChoiceReachesEverySessionStart() {
    MainWindow* live = openWindow();
    SearchWindow* playback = desktop_.menu().openSearchWindow();
    DnsServerMenu* dns = live->desktopActions()->dnsServerMenu();
    QCOMPARE(dns->defaultItem()->text(), QStringLiteral("Default Server (%1)").arg(settings::kPublicDnsServer));
    QVERIFY(dns->defaultItem()->isChecked());
    QStringList alerts;
    dns->setAlertFunction([&](QWidget*, const QString& title, const QString&) { alerts << title; });
    std::vector<QString> answers;
    dns->setAddressPrompt([&](QWidget*, const QString&) -> std::optional<QString> {
      const QString a = answers.front();
      answers.erase(answers.begin());
      return a;
    });

    // Connect in both windows; the DNS setting each start carried.
    const auto starts = [&] {
      for (Main_Dialog* d : {live->dialog(), static_cast<Main_Dialog*>(playback->dialog())}) {
        d->connectButtonPressed();
        d->disconnectButtonPressed();
      }
      desktop_.live().made.back()->reportFromThread([](PanelPort& p) { p.showConnState(ConnState::Idle); });
      desktop_.playback().made.back()->reportFromThread([](PlaybackPanelPort& p) { p.showConnState(ConnState::Idle); });
      if (!QTest::qWaitFor([&] { return !live->dialog()->sessionRunning() && !playback->dialog()->sessionRunning(); }))
        qFatal("the sessions did not end");
      return std::pair{desktop_.live().made.back()->last.dns, desktop_.playback().made.back()->last.dns};
    };
    auto [l, p] = starts();
    QVERIFY(!l && !p);  // the sessions' own servers

    dns->systemItem()->trigger();
    std::tie(l, p) = starts();
    QVERIFY(l && l->source == DnsSource::System);
    QVERIFY(p && p->source == DnsSource::System);

    answers = {QStringLiteral(" 192.0.2.53 ")};
    dns->addressItem()->trigger();
    QVERIFY(dns->addressItem()->isChecked());
    QCOMPARE(dns->addressItem()->text(), QStringLiteral("Other Server (192.0.2.53)..."));
    std::tie(l, p) = starts();
    for (const std::optional<DnsConfig>& c : {l, p}) {
      QVERIFY(c && c->source == DnsSource::Servers);
      QCOMPARE(c->publicServer, std::string("192.0.2.53"));
      QCOMPARE(c->providerServer, std::string("192.0.2.53"));
      QCOMPARE(c->port, 53);
    }

    answers = {QStringLiteral("dns.example")};
    dns->addressItem()->trigger();
    QCOMPARE(alerts, QStringList{QStringLiteral("DNS Server - Address")});
    QCOMPARE(AppSettings::dnsServer().address, QStringLiteral("192.0.2.53"));
    QVERIFY(dns->addressItem()->isChecked());

    dns->defaultItem()->trigger();
    QVERIFY(AppSettings::dnsServer().kind == DnsServerChoice::Kind::Default);
    std::tie(l, p) = starts();
    QVERIFY(!l && !p);
    // Remembered: a new window's menu shows the stored choice.
    dns->systemItem()->trigger();
    QVERIFY(openWindow()->desktopActions()->dnsServerMenu()->systemItem()->isChecked());
  }

  // The playback window's Playback menu lists the keys beside its items.
  void playbackMenuShowsTheKeys() {
    SearchWindow* w = desktop_.menu().openSearchWindow();
    QStringList items;
    for (QAction* a : child<QMenu>(w, "menuPlayback")->actions())
      if (!a->isSeparator()) items << a->text() + QStringLiteral(" [") + a->shortcut().toString() + QStringLiteral("]");
    QCOMPARE(items, (QStringList{"Play/Pause [Space]", "Next Frame [Right]", "Previous Frame [Left]",
                                 "Faster Forward [Shift+Right]", "Faster Rewind [Shift+Left]", "Go to Time [Ctrl+G]"}));
    for (QAction* a : w->dialog()->keys()->actions()) QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
  }
};

QTEST_MAIN(DesktopWindowTest)
#include "desktop_window_test.moc"
