// The desktop of the window tests that run on fake sessions: HOME and the
// settings in a private folder, the settings cleared before each test
// function, and a MainMenu whose live windows get FakeSessions and whose
// playback windows get FakePlaybackSessions.
//
//   initTestCase()  QVERIFY(desktop_.setUp());
//   init()          desktop_.init();
//   cleanup()       desktop_.cleanup();
#pragma once
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/main_menu.h"
#include "app/main_window.h"
#include "fake_playback_session.h"
#include "fake_session.h"

namespace vyx::test {

class FakeDesktop {
 public:
  // False when the private folder could not be made.
  bool setUp() {
    if (!home_.isValid()) return false;
    qputenv("HOME", home_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home_.path() + QStringLiteral("/.config")).toUtf8());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home_.path() + QStringLiteral("/settings"));
    return true;
  }
  void init() {
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("vyx"), QStringLiteral("vyx-client"))
        .clear();
    live_ = std::make_unique<FakeFactory>();
    playback_ = std::make_unique<FakePlaybackFactory>();
    menu_ = std::make_unique<MainMenu>(live_->factory(), playback_->factory());
  }
  void cleanup() {
    menu_.reset();
    playback_.reset();
    live_.reset();
  }

  // A live window of 1000 × 700, shown and active.
  MainWindow* openLiveWindow() {
    MainWindow* w = menu_->openLiveWindow();
    w->resize(1000, 700);
    QApplication::setActiveWindow(w);
    if (!QTest::qWaitForWindowActive(w)) qFatal("window not active");
    return w;
  }

  QString home() const { return home_.path(); }
  FakeFactory& live() { return *live_; }
  FakePlaybackFactory& playback() { return *playback_; }
  MainMenu& menu() { return *menu_; }

 private:
  QTemporaryDir home_;
  std::unique_ptr<FakeFactory> live_;
  std::unique_ptr<FakePlaybackFactory> playback_;
  std::unique_ptr<MainMenu> menu_;
};

}  // namespace vyx::test
