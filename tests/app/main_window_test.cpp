// The application frame: live and playback windows from the menu, the live
// panel's Search button, closing a window while its session runs, and
// quitting with the last window of any kind.
#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "app/app_delegate.h"
#include "app/main_dialog.h"
#include "app/main_menu.h"
#include "app/search_dialog.h"
#include "app/search_window.h"
#include "fake_playback_session.h"
#include "fake_session.h"
#include "qt_log_lines.h"
#include "qt_child.h"

using namespace vyx;
using vyx::test::child;
using vyx::test::FakeFactory;
using vyx::test::FakePlaybackFactory;

class WindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<FakeFactory> fake_;
  std::unique_ptr<FakePlaybackFactory> playback_;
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
    playback_ = std::make_unique<FakePlaybackFactory>();
    menu_ = std::make_unique<MainMenu>(fake_->factory());
  }
  void cleanup() {
    menu_.reset();
    fake_.reset();
    playback_.reset();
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

  // Without a playback factory the playback items are disabled; with one,
  // the toolbar's Playback and the menu's search: each open one more
  // playback window with its own session, from live and playback windows.
  void playbackItemsOpenPlaybackWindows() {
    MainWindow* w = openWindow();
    QVERIFY(!action(w, "actionSearch")->isEnabled());
    QVERIFY(!action(w, "actionPlayback")->isEnabled());
    for (const char* name : {"actionNew", "actionLive", "actionClose", "actionQuit"})
      QVERIFY(action(w, name)->isEnabled());

    menu_->setPlaybackSessionFactory(playback_->factory());
    QVERIFY(action(w, "actionSearch")->isEnabled());
    QVERIFY(action(w, "actionPlayback")->isEnabled());
    action(w, "actionPlayback")->trigger();
    action(w, "actionSearch")->trigger();
    QCOMPARE(menu_->searchWindows().size(), 2);
    action(menu_->searchWindows().first(), "actionSearch")->trigger();
    QCOMPARE(menu_->searchWindows().size(), 3);
    QCOMPARE(playback_->made.size(), size_t{3});
    QCOMPARE(logLines().count(QStringLiteral("Search Window")), 3);
    for (SearchWindow* s : menu_->searchWindows()) QVERIFY(s->isVisible());

    action(w, "actionLive")->trigger();  // the toolbar's Live opens a live window
    QCOMPARE(menu_->windows().size(), 2);
  }

  // Search on a live panel logs, then opens a playback window whose fields
  // hold the live panel's address, port, ID and password.
  void searchButtonOpensAPlaybackWindowOnThatDvr() {
    menu_->setPlaybackSessionFactory(playback_->factory());
    MainWindow* w = openWindow();
    w->dialog()->setConnInfo(QStringLiteral("192.0.2.3"), QStringLiteral("6000"), QStringLiteral("guest"),
                             QStringLiteral("9876"));
    child<QPushButton>(w->dialog(), "m_searchButton")->click();
    QVERIFY(logLines().contains(QStringLiteral("searchButtonPressed")));
    QCOMPARE(menu_->searchWindows().size(), 1);
    SearchDialog* s = menu_->searchWindows().first()->dialog();
    QVERIFY(!child<QPushButton>(s, "m_searchButton")->isVisibleTo(s));
    s->connectButtonPressed();
    QCOMPARE(playback_->journal->lines().back(), std::string("start 192.0.2.3:6000 guest 9876"));
  }

  // Closing a connected playback window returns at once; the window goes
  // once its session has reported its end.
  void closingAConnectedPlaybackWindow() {
    menu_->setPlaybackSessionFactory(playback_->factory());
    QPointer<SearchWindow> w = menu_->openSearchWindow();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->dialog()->connectButtonPressed();
    auto* session = playback_->made.back();
    session->reportFromThread([](PlaybackPanelPort& p) { p.showConnState(ConnState::Connected); });
    QTRY_VERIFY(w->dialog()->panelState() == Main_Dialog::PanelState::Connected);

    QVERIFY(w->close());
    QVERIFY(!w->isVisible());
    QCOMPARE(playback_->journal->lines().back(), std::string("stop"));
    QTest::qWait(50);
    QVERIFY(w);
    session->reportFromThread([](PlaybackPanelPort& p) { p.showConnState(ConnState::Idle); });
    QTRY_VERIFY(!w);
    const auto j = playback_->journal->lines();
    QCOMPARE(std::vector<std::string>(j.end() - 2, j.end()), (std::vector<std::string>{"stopAndWait", "destroyed"}));
    QVERIFY(logLines().contains(QStringLiteral("search window Should Close")));
    QVERIFY(menu_->searchWindows().isEmpty());
  }

  // Last: this runs the application's event loop until it quits. A playback
  // window left open keeps the application running after the live window
  // closed; closing it too quits.
  void closingTheLastWindowQuits() {
    auto* delegate = new VYX_ClientAppDelegate(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    menu_->setPlaybackSessionFactory(playback_->factory());
    QPointer<MainWindow> w = openWindow();
    QPointer<SearchWindow> playback = menu_->openSearchWindow();
    delegate->setWindow(w);
    bool runningWithPlaybackOnly = false;
    QTimer::singleShot(0, w, &QWidget::close);
    QTimer::singleShot(200, playback, [&] {
      runningWithPlaybackOnly = playback->isVisible();
      playback->close();
    });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(runningWithPlaybackOnly);
    const QStringList lines = logLines();
    const auto closeAt = lines.indexOf(QStringLiteral("window Should Close"));
    const auto playbackCloseAt = lines.indexOf(QStringLiteral("search window Should Close"));
    QVERIFY(closeAt >= 0);
    QVERIFY(playbackCloseAt > closeAt);
    QVERIFY(lines.indexOf(QStringLiteral("Terminate")) > playbackCloseAt);
    QTRY_VERIFY(!delegate->window());
    delete delegate;
  }
};

QTEST_MAIN(WindowTest)
#include "main_window_test.moc"
