// Live recording in a live window against the DVR simulator: File > Record
// and the pane menu's Record item record the selected (or the pane's)
// channel into the remembered folder, a red dot on each recording pane; a
// disconnect finishes the files and takes the dots away; nothing records
// while not connected.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QtTest>

#include "app/app_settings.h"
#include "app/desktop_actions.h"
#include "app/main_dialog.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/record_actions.h"
#include "app/video_ci_view.h"
#include "dvrsim.h"
#include "session/live_session.h"
#include "window_driver.h"

using namespace vyx;

namespace {

constexpr int kWait = 15000;
constexpr std::int64_t kDvrClock = 1262304000;  // 2010-01-01 00:00:00

dvrsim::DvrSim::Options simOptions() {
  dvrsim::DvrSim::Options o;
  o.port = 0;
  o.width = 352;
  o.height = 240;
  o.clipSeconds = 2;
  o.maxChannel = 2;
  o.cacheDir = VYX_APP_LIVE_CLIP_CACHE;
  o.dvrClock = kDvrClock;
  return o;
}

qint64 fileSize(const QString& dir, int channel) {
  const auto files = QDir(dir).entryInfoList({QStringLiteral("127.0.0.1_CH%1_20100101-*.mp4").arg(channel)}, QDir::Files);
  return files.size() == 1 ? files[0].size() : -1;
}

}  // namespace

class RecordWindowTest : public QObject {
  Q_OBJECT
  QTemporaryDir settingsDir_, videos_;

 private slots:
  void recordsTheSelectedAndThePaneChannel() {
    QVERIFY(settingsDir_.isValid() && videos_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
    AppSettings::setVideoFolder(videos_.path());
    AppSettings::setReconnect(false);
    MainMenu menu([](PanelPort& panel) {
      LiveSessionOptions o;
      o.dns = DnsConfig{"vyxdns.test", "no-server", "no-server", 53};
      o.ddns = DdnsConfig{"vyxddns.test", 1, o.dns};
      return std::make_unique<LiveSession>(panel, o);
    });
    MainWindow* w = menu.openLiveWindow();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    Main_Dialog* d = w->dialog();
    auto* record = w->findChild<QAction*>(QStringLiteral("actionRecord"));
    QVERIFY(record);
    QCOMPARE(record->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
    RecordActions* actions = w->findChild<DesktopActions*>()->recordActions();
    QVERIFY(actions);

    record->trigger();  // not connected: nothing to record
    QVERIFY(!actions->recording(0));
    QVERIFY(!d->imageView(0)->isRecording());

    dvrsim::DvrSim sim(simOptions());
    const int port = sim.start();
    QVERIFY2(port > 0, sim.error().c_str());
    QVERIFY(test::connectUp(d, port, kWait));
    QTRY_VERIFY_WITH_TIMEOUT(d->dvrClock() != 0, kWait);
    record->trigger();  // channel 0 is selected
    QVERIFY(actions->recording(0));
    QVERIFY(record->isChecked());
    QVERIFY(d->imageView(0)->isRecording());
    QVERIFY(!d->imageView(1)->isRecording());
    // The pane menu of channel 2 has its own Record item.
    QMenu* pane = nullptr;
    connect(d, &Main_Dialog::paneMenuRequested, this, [&] { pane = d->findChild<QMenu*>(QStringLiteral("paneMenu")); },
            Qt::QueuedConnection);
    emit d->paneMenuRequested(1, QPoint(10, 10));
    QTRY_VERIFY(pane);
    auto* paneRecord = pane->findChild<QAction*>(QStringLiteral("paneRecord"));
    QVERIFY(paneRecord && !paneRecord->isChecked());
    paneRecord->trigger();
    pane->close();
    QVERIFY(actions->recording(1));
    QVERIFY(actions->recording(0));  // the first goes on
    QVERIFY(d->imageView(1)->isRecording());
    // Fragments reach the disk while recording (one at least every second).
    QTRY_VERIFY2_WITH_TIMEOUT(fileSize(videos_.path(), 1) > 4096 && fileSize(videos_.path(), 2) > 4096,
                              qPrintable(QDir(videos_.path()).entryList(QDir::Files).join(QLatin1Char(' '))), kWait);

    test::connectButton(d)->click();  // Disconnect: the files are finished
    QTRY_VERIFY_WITH_TIMEOUT(!actions->recording(0) && !actions->recording(1), kWait);
    QVERIFY(!d->imageView(0)->isRecording() && !d->imageView(1)->isRecording());
    QVERIFY(!record->isChecked());
    QVERIFY(fileSize(videos_.path(), 1) > 4096);
    QVERIFY(fileSize(videos_.path(), 2) > 4096);
  }
};

QTEST_MAIN(RecordWindowTest)
#include "record_window_test.moc"
