// What the panes show of their session besides the pictures, with a scripted
// session reporting from its own thread: the DVR's status badges (drawn in
// the corner, turned off and on by View > Status Badges, remembered), "No
// Video" for the DVR's video loss, the disk space in the status area, the
// status cleared when the session ends, and View > Stream Info (key I) with
// the session's figures.
#include <QAction>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "app/app_settings.h"
#include "app/main_dialog.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/pane_overlays.h"
#include "app/status_badges.h"
#include "app/video_ci_view.h"
#include "fake_desktop.h"
#include "qt_child.h"

using namespace vyx;

namespace {

ChannelStatus status(bool recording, bool motion, bool alarm, bool videoLoss, std::int64_t hdd = -1) {
  ChannelStatus s;
  s.known = true;
  s.recording = recording;
  s.motion = motion;
  s.alarm = alarm;
  s.videoLoss = videoLoss;
  s.hddSpaceKnown = hdd >= 0;
  s.hddSpace = hdd < 0 ? 0 : hdd;
  return s;
}

// The bottom-left corner of the pane as painted, where the badges go.
QImage corner(VideoCIView* v) {
  const QImage all = v->grab().toImage();
  return all.copy(0, all.height() - all.height() / 4, all.width() / 2, all.height() / 4);
}

bool allBlack(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) != QColor(Qt::black)) return false;
  return true;
}

}  // namespace

class PaneOverlayTest : public QObject {
  Q_OBJECT

  test::FakeDesktop desktop_;

  MainWindow* openWindow() { return desktop_.openLiveWindow(); }
  static QAction* action(MainWindow* w, const char* name) { return test::child<QAction>(w, name); }
  // The session reports `s` for `ch` from a thread of its own.
  void report(int ch, const ChannelStatus& s) {
    desktop_.live().made.back()->reportFromThread([&](PanelPort& p) { p.showChannelStatus(ch, s); });
  }

 private slots:
  void initTestCase() { QVERIFY(desktop_.setUp()); }
  void init() { desktop_.init(); }
  void cleanup() { desktop_.cleanup(); }

  // Each channel shows its own badges, drawn on the corner of a black pane;
  // video loss says "No Video"; the status area shows the disk space; the
  // end of the session clears all of it.
  void statusReportsShowOnTheirPanes() {
    MainWindow* w = openWindow();
    Main_Dialog* d = w->dialog();
    d->setSplitMode(4, 0, 0);
    auto* disk = test::child<QLabel>(d, "m_diskSpace");
    QVERIFY(disk->text().isEmpty());
    QVERIFY(allBlack(corner(d->imageView(0))));

    report(0, status(true, false, false, false, 250000));
    report(1, status(false, true, true, false));
    report(2, status(false, false, false, true));
    QTRY_VERIFY(d->imageView(2)->dvrStatus().videoLoss);
    QCOMPARE(StatusBadges::texts(d->imageView(0)->dvrStatus()), QStringList{"REC"});
    QCOMPARE(StatusBadges::texts(d->imageView(1)->dvrStatus()), (QStringList{"MOTION", "ALARM"}));
    QVERIFY(!allBlack(corner(d->imageView(0))));
    QVERIFY(allBlack(corner(d->imageView(3))));
    QCOMPARE(d->imageView(2)->shownNotice(), QStringLiteral("No Video"));
    QCOMPARE(d->imageView(3)->shownNotice(), QString());
    QCOMPARE(disk->text(), QStringLiteral("DVR disk space left: 250000"));

    d->showConnState(ConnState::Idle);
    QTRY_VERIFY(!d->imageView(0)->dvrStatus().known);
    QVERIFY(allBlack(corner(d->imageView(0))));
    QCOMPARE(d->imageView(2)->shownNotice(), QString());
    QVERIFY(disk->text().isEmpty());
  }

  // View > Status Badges hides the badges and the DVR's "No Video" (not the
  // session's own notices), and the choice holds for the next window.
  void statusBadgesToggleIsRemembered() {
    MainWindow* w = openWindow();
    Main_Dialog* d = w->dialog();
    QAction* badges = action(w, "actionStatusBadges");
    QVERIFY(badges->isChecked());  // on by default
    report(0, status(true, false, false, true));
    QTRY_VERIFY(d->imageView(0)->dvrStatus().recording);
    QVERIFY(!allBlack(corner(d->imageView(0))));

    badges->trigger();
    QVERIFY(!AppSettings::statusBadges());
    QVERIFY(allBlack(corner(d->imageView(0))));
    QCOMPARE(d->imageView(0)->shownNotice(), QString());
    d->imageView(0)->setNotice(ChannelNotice::ConnectionFailed);
    QCOMPARE(d->imageView(0)->shownNotice(), QStringLiteral("Connection Failed"));

    MainWindow* next = openWindow();
    QVERIFY(!action(next, "actionStatusBadges")->isChecked());
    QVERIFY(!next->dialog()->imageView(0)->badgesShown());
    action(next, "actionStatusBadges")->trigger();
    QVERIFY(AppSettings::statusBadges());
  }

  // Key I turns Stream Info on: every pane gets the session's figures, and
  // they follow the counters at the next refresh; I again hides them.
  void streamInfoToggleShowsTheSessionsFigures() {
    MainWindow* w = openWindow();
    Main_Dialog* d = w->dialog();
    QAction* info = action(w, "actionStreamInfo");
    QCOMPARE(info->shortcut(), QKeySequence(Qt::Key_I));
    QVERIFY(d->imageView(5)->streamInfo().isEmpty());

    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    // A text field keeps its letters: the key works where no field has focus.
    if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
    QTest::keyClick(w, Qt::Key_I);
    QVERIFY(info->isChecked());
    QVERIFY(d->overlays()->streamInfoShown());
    const QStringList lines = d->imageView(5)->streamInfo();
    QVERIFY(lines.join('\n').contains(QStringLiteral("decoder errors 0  frozen 0")));

    MediaStats& stats = desktop_.live().made.back()->stats;
    stats.ch[5].decoder_errors.store(3);
    stats.ch[5].picture_width.store(704);
    stats.ch[5].picture_height.store(480);
    d->overlays()->refreshStreamInfo();
    const QString now = d->imageView(5)->streamInfo().join('\n');
    QVERIFY2(now.contains(QStringLiteral("decoder errors 3")), qPrintable(now));
    QVERIFY2(now.contains(QStringLiteral("704x480")), qPrintable(now));
    QVERIFY(d->imageView(4)->streamInfo().join('\n').contains(QStringLiteral("decoder errors 0")));

    QTest::keyClick(w, Qt::Key_I);
    QVERIFY(!info->isChecked());
    QVERIFY(d->imageView(5)->streamInfo().isEmpty());
  }
};

QTEST_MAIN(PaneOverlayTest)
#include "pane_overlay_test.moc"
