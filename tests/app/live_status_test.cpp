// The DVR's status on the panes of a live window connected to the simulator,
// whose status script gives each of four channels one flag: the badge (or
// "No Video") comes on that channel's pane and on no other, and the disk
// space shows in the status area.
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "app/main_dialog.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/session_factory.h"
#include "app/status_badges.h"
#include "app/video_ci_view.h"
#include "dvrsim.h"
#include "window_driver.h"

using namespace vyx;

class LiveStatusTest : public QObject {
  Q_OBJECT

  QTemporaryDir settingsDir_;

 private slots:
  void initTestCase() {
    QVERIFY(settingsDir_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
  }

  void scriptedStatusShowsOnItsPane() {
    dvrsim::DvrSim::Options o;
    o.port = 0;
    o.maxChannel = 4;
    o.width = 352;
    o.height = 240;
    o.clipSeconds = 2;
    o.cacheDir = VYX_APP_STATUS_CLIP_CACHE;
    o.onProtocolErrors = [](const std::string& report) { QTest::qFail(report.c_str(), __FILE__, __LINE__); };
    for (const char* e : {"0:hdd=250000", "0:ch=0,record=2", "0:ch=1,motion=1", "0:ch=2,alarm=1",
                          "0:ch=3,video_loss=1"}) {
      std::string error;
      const auto entry = dvrsim::parseStatusEntry(e, &error);
      QVERIFY2(entry, error.c_str());
      o.status.push_back(*entry);
    }
    dvrsim::DvrSim sim(o);
    const int port = sim.start();
    QVERIFY2(port > 0, sim.error().c_str());

    MainMenu menu(defaultSessionFactory());
    MainWindow* w = menu.openLiveWindow();
    w->resize(1000, 700);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    Main_Dialog* d = w->dialog();
    d->setSplitMode(4, 0, 0);
    QVERIFY(test::connectUp(d, port, 15000));

    const QStringList badges[4] = {{"REC"}, {"MOTION"}, {"ALARM"}, {}};
    for (int ch = 0; ch < 4; ++ch) {
      VideoCIView* v = d->imageView(ch);
      QTRY_VERIFY_WITH_TIMEOUT(v->dvrStatus().known && StatusBadges::texts(v->dvrStatus()) == badges[ch], 15000);
      QCOMPARE(v->shownNotice().isEmpty(), ch != 3);
    }
    QCOMPARE(d->imageView(3)->shownNotice(), QStringLiteral("No Video"));
    QCOMPARE(test::child<QLabel>(d, "m_diskSpace")->text(), QStringLiteral("DVR disk space left: 250000"));

    test::connectButton(d)->click();  // Disconnect: the status goes with the session
    QTRY_VERIFY_WITH_TIMEOUT(!d->imageView(0)->dvrStatus().known, 15000);
    QVERIFY(test::child<QLabel>(d, "m_diskSpace")->text().isEmpty());
  }
};

QTEST_MAIN(LiveStatusTest)
#include "live_status_test.moc"
