#include "app/export_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QPointer>

#include "app/app_settings.h"
#include "ui_export_dialog.h"

namespace vyx {
namespace {

constexpr std::int64_t kDefaultLength = 5 * 60;

QString durationText(double seconds) {
  const qint64 s = qMax<qint64>(0, qRound64(seconds));
  return s >= 3600 ? QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'))
                   : QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString dvrText(std::int64_t seconds) {
  return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace

// The export's reports, posted to the dialog's thread; a report that
// arrives after the dialog is gone is dropped with its event.
class ExportDialog::Listener final : public ExportListener {
 public:
  explicit Listener(ExportDialog& d) : d_(&d) {}
  void onExportProgress(const ExportProgress& p) override {
    QMetaObject::invokeMethod(d_, [d = d_, p] { if (d) d->showProgress(p); }, Qt::QueuedConnection);
  }
  void onExportNotice(const std::string& text) override {
    QMetaObject::invokeMethod(d_, [d = d_, t = QString::fromStdString(text)] { if (d) d->showNotice(t); },
                              Qt::QueuedConnection);
  }
  void onExportFinished(const ExportResult& r) override {
    QMetaObject::invokeMethod(d_, [d = d_, r] { if (d) d->showEnd(r); }, Qt::QueuedConnection);
  }

 private:
  QPointer<ExportDialog> d_;
};

ExportDialog::ExportDialog(Setup setup, PlaybackSessionOptions options, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::ExportDialog>()), setup_(std::move(setup)),
      listener_(std::make_unique<Listener>(*this)),
      export_(std::make_unique<ExportSession>(*listener_, std::move(options))) {
  ui_->setupUi(this);
  for (int ch = 0; ch < 16; ++ch) {
    auto* box = findChild<QCheckBox*>(QStringLiteral("m_channel%1").arg(ch + 1));
    box->setEnabled(ch < setup_.channelCount);
    box->setChecked(ch == setup_.selected && ch < setup_.channelCount);
  }
  const std::int64_t from =
      setup_.shownTime ? setup_.shownTime : QDateTime::currentDateTimeUtc().toSecsSinceEpoch();
  for (QDateTimeEdit* e : {ui_->m_from, ui_->m_to}) e->setTimeSpec(Qt::UTC);
  ui_->m_from->setDateTime(QDateTime::fromSecsSinceEpoch(from, Qt::UTC));
  ui_->m_to->setDateTime(QDateTime::fromSecsSinceEpoch(from + kDefaultLength, Qt::UTC));
  const QString folder = AppSettings::videoFolder();
  if (folder == AppSettings::defaultVideoFolder()) QDir().mkpath(folder);
  ui_->m_folder->setText(folder);
  connect(ui_->m_allShownButton, &QPushButton::clicked, this, &ExportDialog::tickAllShown);
  connect(ui_->m_exportButton, &QPushButton::clicked, this, &ExportDialog::startExport);
  connect(ui_->m_cancelButton, &QPushButton::clicked, this, &ExportDialog::cancelOrClose);
  connect(ui_->m_browseButton, &QPushButton::clicked, this, [this] {
    const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("Export to"), ui_->m_folder->text());
    if (!dir.isEmpty()) ui_->m_folder->setText(dir);
  });
}

ExportDialog::~ExportDialog() {
  export_.reset();  // cancels and waits: the files are finished before the dialog goes
}

ExportRequest ExportDialog::request() const {
  ExportRequest r;
  r.dvr = setup_.dvr;
  r.from = ui_->m_from->dateTime().toSecsSinceEpoch();
  r.to = ui_->m_to->dateTime().toSecsSinceEpoch();
  for (int ch = 0; ch < 16; ++ch)
    if (findChild<QCheckBox*>(QStringLiteral("m_channel%1").arg(ch + 1))->isChecked()) r.channels.push_back(ch);
  r.folder = QDir::cleanPath(ui_->m_folder->text().trimmed()).toStdString();
  return r;
}

QString ExportDialog::statusText() const {
  return ui_->m_status->text();
}

int ExportDialog::progressValue() const {
  return ui_->m_progress->value();
}

void ExportDialog::tickAllShown() {
  for (int ch = 0; ch < setup_.channelCount && ch < 16; ++ch)
    findChild<QCheckBox*>(QStringLiteral("m_channel%1").arg(ch + 1))->setChecked((setup_.shownMask >> ch) & 1u);
}

void ExportDialog::startExport() {
  if (running_) return;
  const ExportRequest r = request();
  std::string error;
  ui_->m_progress->setValue(0);
  if (!export_->start(r, &error)) {
    ui_->m_status->setText(QString::fromStdString(error));
    return;
  }
  AppSettings::setVideoFolder(QString::fromStdString(r.folder));
  ui_->m_status->setText(QStringLiteral("Connecting…"));
  setRunning(true);
}

void ExportDialog::cancelOrClose() {
  if (running_) {
    ui_->m_status->setText(QStringLiteral("Cancelling…"));
    export_->cancel();
  } else {
    close();
  }
}

void ExportDialog::closeEvent(QCloseEvent* event) {
  if (running_) export_->cancel();
  QDialog::closeEvent(event);
}

void ExportDialog::showProgress(const ExportProgress& p) {
  if (!running_) return;
  ui_->m_progress->setValue(static_cast<int>(p.percent));
  ui_->m_status->setText(QStringLiteral("%1 reached, %2 %, %3 left")
                             .arg(dvrText(p.reached))
                             .arg(static_cast<int>(p.percent))
                             .arg(durationText(p.secondsLeft)));
}

void ExportDialog::showNotice(const QString& text) {
  ui_->m_status->setText(text);
}

void ExportDialog::showEnd(const ExportResult& r) {
  export_->wait();
  setRunning(false);
  QString text = r.outcome == ExportOutcome::Done ? QStringLiteral("Done: %1 file(s) written.").arg(r.files.size())
                                                  : QString::fromStdString(r.text);
  if (r.outcome == ExportOutcome::Done) ui_->m_progress->setValue(100);
  for (const RecordingResult& f : r.files)
    if (!f.ok || r.outcome != ExportOutcome::Done)
      text += QStringLiteral("\nCH-%1 kept as %2").arg(f.channel + 1).arg(QString::fromStdString(f.path));
  ui_->m_status->setText(text);
  emit exportFinished(r);
}

void ExportDialog::setRunning(bool on) {
  running_ = on;
  ui_->m_exportButton->setEnabled(!on);
  ui_->m_channelsBox->setEnabled(!on);
  for (QWidget* w : std::initializer_list<QWidget*>{ui_->m_from, ui_->m_to, ui_->m_folder, ui_->m_browseButton})
    w->setEnabled(!on);
  ui_->m_cancelButton->setText(on ? QStringLiteral("Cancel") : QStringLiteral("Close"));
}

}  // namespace vyx
