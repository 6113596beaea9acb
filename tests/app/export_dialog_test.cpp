// The export dialog: its defaults (the selected channel ticked, "All shown",
// From at the time shown and To five minutes later, the remembered folder),
// a request it refuses with the field named, and exports against the DVR
// simulator: one to the end (progress to 100 %, the file there; the dialog
// with its progress bar saved as a PNG for the README), one cancelled
// (a "-partial" file named in the dialog).
#include "app/export_dialog.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include "app/app_settings.h"
#include "dvrsim.h"
#include "scratch_dir.h"
#include "qt_child.h"

using namespace vyx;
using vyx::test::child;

namespace {

constexpr std::int64_t R = 1262599200;  // 2010-01-04 10:00:00

// Port 0 leaves the choice of port to sim.start(), which returns it. The test then needs a
// positive value. The one-hour recording starts at R and ends an hour before the DVR clock, so it
// lies in the past.
dvrsim::DvrSimOptions simOptions() {
  dvrsim::DvrSimOptions o;
  o.port = 0;
  o.maxChannel = 2;
  o.width = 352;
  o.height = 240;
  o.fps = 5;
  o.dvrClock = R + 7200;
  o.recordedDays = std::vector<std::int64_t>{};
  o.recordings = {{R, R + 3600}};
  o.cacheDir = QStringLiteral(VYX_APP_CLIP_CACHE).toStdString();
  return o;
}

// The folder is removed and made again so that entryList() later counts only the files written by
// this run.
QString freshFolder(const QString& name) {
  const QString dir = QString::fromStdString(vyx::test::scratchDir()) + QLatin1Char('/') + name;
  QDir(dir).removeRecursively();
  QDir().mkpath(dir);
  return dir;
}

// selected is a zero-based index, so 1 is the second channel. Mask 0x3 marks channels 0 and 1 as
// shown.
ExportDialog::Setup setupFor(int port, std::int64_t shown) {
  ExportDialog::Setup s;
  s.dvr = ConnectParams{"127.0.0.1", port, "admin", "1111"};
  s.channelCount = 2;
  s.selected = 1;
  s.shownMask = 0x3;
  s.shownTime = shown;
  return s;
}

}  // namespace

class ExportDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // Mask 0x5 has bits 0 and 2 set, so "All shown" gives channels {0, 2}. Only box index 2 starts
  // ticked, and only the first four of the 16 boxes are enabled. To is From plus 300 seconds.
  void defaultsFollowThePanel() {
    ExportDialog::Setup s = setupFor(9, R + 60);
    s.channelCount = 4;
    s.selected = 2;
    s.shownMask = 0x5;
    ExportDialog d(s, {});
    for (int ch = 0; ch < 16; ++ch) {
      auto* box = child<QCheckBox>(&d, QStringLiteral("m_channel%1").arg(ch + 1));
      QCOMPARE(box->isChecked(), ch == 2);
      QCOMPARE(box->isEnabled(), ch < 4);
    }
    child<QPushButton>(&d, QStringLiteral("m_allShownButton"))->click();
    const ExportRequest r = d.request();
    QCOMPARE(r.channels, (std::vector<int>{0, 2}));
    QCOMPARE(r.from, R + 60);
    QCOMPARE(r.to, R + 60 + 300);
    QCOMPARE(QString::fromStdString(r.folder), QDir::cleanPath(AppSettings::videoFolder()));
    QCOMPARE(r.dvr.address, std::string("127.0.0.1"));
  }

  // Setting To equal to From must be refused before anything starts. The status text names both
  // fields with their times.
  void aRequestThatCannotStartNamesTheField() {
    ExportDialog d(setupFor(9, R + 60), {});
    child<QDateTimeEdit>(&d, QStringLiteral("m_to"))->setDateTime(QDateTime::fromSecsSinceEpoch(R + 60, Qt::UTC));
    child<QPushButton>(&d, QStringLiteral("m_exportButton"))->click();
    QVERIFY(!d.running());
    QCOMPARE(d.statusText(), QStringLiteral("From (2010-01-04 10:01:00) is not before To (2010-01-04 10:01:00)."));
  }

  // The first pass runs an export from R + 1 to R + 4 to completion; the second pass keeps the
  // default five-minute range and is cancelled. Each pass gets its own fresh folder.
  void exportsToTheEndAndCancels() {
    dvrsim::DvrSim sim(simOptions());
    const int port = sim.start();
    QVERIFY2(port > 0, sim.error().c_str());
    for (const bool cancel : {false, true}) {
      const QString dir = freshFolder(cancel ? QStringLiteral("cancel") : QStringLiteral("whole"));
      ExportDialog d(setupFor(port, R + 1), {});
      d.show();
      child<QLineEdit>(&d, QStringLiteral("m_folder"))->setText(dir);
      if (!cancel)
        child<QDateTimeEdit>(&d, QStringLiteral("m_to"))->setDateTime(QDateTime::fromSecsSinceEpoch(R + 4, Qt::UTC));
      QSignalSpy ended(&d, &ExportDialog::exportFinished);
      child<QPushButton>(&d, QStringLiteral("m_exportButton"))->click();
      QVERIFY(d.running());
      // The test waits up to 60 s for progress or the end, so that Cancel is pressed while the
      // export is actually running.
      QTRY_VERIFY_WITH_TIMEOUT(d.progressValue() > 0 || !ended.isEmpty(), 60000);
      if (cancel) {
        QCOMPARE(child<QPushButton>(&d, QStringLiteral("m_cancelButton"))->text(), QStringLiteral("Cancel"));
        // The screenshot is saved only when VYX_SHOT_DIR is set. Without it the test runs the same
        // way.
        if (const char* shots = std::getenv("VYX_SHOT_DIR"))
          d.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/export-dialog.png"));
        child<QPushButton>(&d, QStringLiteral("m_cancelButton"))->click();
      }
      QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 60000);
      QVERIFY(!d.running());
      // Either pass must leave exactly one .mp4 in its folder. The cancelled one carries the
      // "-partial" suffix, and the dialog names it.
      const auto files = QDir(dir).entryList({QStringLiteral("*.mp4")}, QDir::Files);
      QCOMPARE(files.size(), 1);
      if (cancel) {
        QVERIFY2(files[0].endsWith(QStringLiteral("_CH2_20100104-100001-partial.mp4")), qPrintable(files[0]));
        QVERIFY2(d.statusText().contains(files[0]), qPrintable(d.statusText()));
      } else {
        QCOMPARE(files[0], QStringLiteral("127.0.0.1_CH2_20100104-100001.mp4"));
        QCOMPARE(d.progressValue(), 100);
        QCOMPARE(d.statusText(), QStringLiteral("Done: 1 file(s) written."));
        QCOMPARE(AppSettings::videoFolder(), dir);  // remembered
      }
      // Even the cancelled export must leave a non-empty file.
      QVERIFY(QFileInfo(dir + QLatin1Char('/') + files[0]).size() > 0);
    }
  }
};

QTEST_MAIN(ExportDialogTest)
#include "export_dialog_test.moc"
