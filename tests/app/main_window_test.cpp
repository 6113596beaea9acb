// The application frame: live windows from the menu, closing a window while
// its session runs, the playback items, and quitting with the last window.
#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "app/app_delegate.h"
#include "app/main_dialog.h"
#include "app/main_menu.h"
#include "fake_session.h"
#include "qt_log_lines.h"

using namespace vyx;
using vyx::test::FakeFactory;

class WindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<FakeFactory> fake_;
  std::unique_ptr<MainMenu> menu_;
  std::unique_ptr<test::LogCapture> log_;

  QStringList logLines() const { return test::qtLines(*log_); }
  MainWindow* openWindow() {
    MainWindow* w = menu_->openLiveWindow();
    if (!QTest::qWaitForWindowExposed(w)) qFatal("window not shown");
    return w;
  }
  static QAction* action(MainWindow* w, const char* name) {
    return w->findChild<QAction*>(QLatin1String(name));
  }

 private slots:
  void init() {
    log_ = std::make_unique<test::LogCapture>();
    fake_ = std::make_unique<FakeFactory>();
    menu_ = std::make_unique<MainMenu>(fake_->factory());
  }
  void cleanup() {
    menu_.reset();
    fake_.reset();
    log_.reset();
  }

  // The close returns at once; the window goes only when the session has
  // reported the end of its teardown, and then waits for its threads.
  void closingAConnectedWindow() {
    QPointer<MainWindow> w = openWindow();
    Main_Dialog* dlg = w->dialog();
    dlg->connectButtonPressed();
    auto* session = fake_->made.back();
    session->reportFromThread([](PanelPort& p) { p.showConnState(ConnState::Connected); });
    QTRY_VERIFY(dlg->panelState() == Main_Dialog::PanelState::Connected);
    session->stopAndWaitTakes = std::chrono::milliseconds(2000);

    QElapsedTimer t;
    t.start();
    QVERIFY(w->close());
    QVERIFY2(t.elapsed() < 250, "closing the window blocked");
    QVERIFY(!w->isVisible());
    QCOMPARE(fake_->journal->lines().back(), std::string("stop"));
    QTest::qWait(50);
    QVERIFY(w);  // the teardown has not reported yet

    session->stopAndWaitTakes = std::chrono::milliseconds(0);
    session->reportFromThread([](PanelPort& p) {
      p.showStatus("Disconnected");
      p.showConnState(ConnState::Idle);
    });
    QTRY_VERIFY(!w);
    const auto j = fake_->journal->lines();
    QCOMPARE(std::vector<std::string>(j.end() - 3, j.end()),
             (std::vector<std::string>{"stop", "stopAndWait", "destroyed"}));
    const QStringList lines = logLines();
    QVERIFY(lines.indexOf(QStringLiteral("window Should Close")) >= 0);
    QVERIFY(lines.indexOf(QStringLiteral("window Should Close")) <
            lines.indexOf(QStringLiteral("dialog reset")));
    QVERIFY(menu_->windows().isEmpty());
  }

  void closingAnIdleWindowDeletesIt() {
    QPointer<MainWindow> w = openWindow();
    QVERIFY(w->close());
    QTRY_VERIFY(!w);
    QVERIFY(!fake_->journal->contains("stop"));
  }

  void newWindowsHaveTheirOwnSessions() {
    openWindow();
    menu_->newWindow();
    action(menu_->windows().first(), "actionNew")->trigger();
    const QList<MainWindow*> windows = menu_->windows();
    QCOMPARE(windows.size(), 3);
    QCOMPARE(fake_->made.size(), size_t{3});
    QCOMPARE(logLines().count(QStringLiteral("New Window")), 2);

    windows[1]->dialog()->connectButtonPressed();
    QCOMPARE(fake_->journal->lines().size(), size_t{1});
    QCOMPARE(fake_->made[1]->last.id, std::string("admin"));
    QVERIFY(windows[0]->dialog()->panelState() == Main_Dialog::PanelState::Idle);
    QVERIFY(windows[1]->dialog()->panelState() == Main_Dialog::PanelState::Connecting);
    QVERIFY(windows[2]->dialog()->panelState() == Main_Dialog::PanelState::Idle);
  }

  void playbackItemsNeedAPlaybackWindow() {
    MainWindow* w = openWindow();
    QVERIFY(!action(w, "actionSearch")->isEnabled());
    QVERIFY(!action(w, "actionPlayback")->isEnabled());
    for (const char* name : {"actionNew", "actionLive", "actionClose", "actionQuit"})
      QVERIFY(action(w, name)->isEnabled());

    int opened = 0;
    menu_->setPlaybackOpener([&opened] { ++opened; });
    QVERIFY(action(w, "actionSearch")->isEnabled());
    QVERIFY(action(w, "actionPlayback")->isEnabled());
    action(w, "actionPlayback")->trigger();
    action(w, "actionSearch")->trigger();
    QCOMPARE(opened, 2);
    QCOMPARE(logLines().count(QStringLiteral("Search Window")), 2);

    action(w, "actionLive")->trigger();  // the toolbar's Live opens a live window
    QCOMPARE(menu_->windows().size(), 2);
  }

  // Last: this runs the application's event loop until it quits.
  void closingTheLastWindowQuits() {
    auto* delegate = new VYX_ClientAppDelegate(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    QPointer<MainWindow> w = openWindow();
    delegate->setWindow(w);
    QTimer::singleShot(0, w, &QWidget::close);
    QCOMPARE(QApplication::exec(), 0);
    const QStringList lines = logLines();
    const auto closeAt = lines.indexOf(QStringLiteral("window Should Close"));
    QVERIFY(closeAt >= 0);
    QVERIFY(lines.indexOf(QStringLiteral("Terminate")) > closeAt);
    QTRY_VERIFY(!delegate->window());
    delete delegate;
  }
};

QTEST_MAIN(WindowTest)
#include "main_window_test.moc"
