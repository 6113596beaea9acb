#include "app/bench_report.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/desktop_actions.h"
#include "app/main_dialog.h"
#include "app/main_window.h"
#include "app/search_dialog.h"
#include "app/search_window.h"
#include "app/video_ci_view.h"

namespace vyx {
namespace {

constexpr int kPanes = 16;
constexpr int kCommandPollMs = 100;

struct BenchReport {
  std::FILE* out = nullptr;
  QElapsedTimer clock;
  qint64 connectMs = -1;
  int channels = kPanes;
  bool allShown = false;
  qint64 lastPaintsMs = 0;
  std::array<QPointer<VideoCIView>, kPanes> views{};

  ~BenchReport() {
    if (out) std::fclose(out);
  }
  void line(const char* fmt, qint64 v) {
    if (!out) return;
    std::fprintf(out, fmt, static_cast<long long>(v));
    std::fflush(out);
  }
  void text(const QByteArray& s) {
    if (!out) return;
    std::fprintf(out, "%s\n", s.constData());
    std::fflush(out);
  }
  // The panes counted from now on: those of `window`.
  void watch(QWidget* window) {
    views.fill(nullptr);
    for (VideoCIView* v : window->findChildren<VideoCIView*>()) {
      const int ch = v->getChannel();
      if (ch >= 0 && ch < kPanes) views[static_cast<std::size_t>(ch)] = v;
    }
  }
  void tick() {
    if (connectMs < 0 || !out) return;
    const qint64 now = clock.elapsed() - connectMs;
    if (!allShown) {
      bool all = true;
      for (int ch = 0; ch < channels; ++ch) {
        const VideoCIView* v = views[static_cast<std::size_t>(ch)];
        all = all && v && v->image() && v->stats().painted > 0;
      }
      if (all) {
        allShown = true;
        line("all-shown %lld\n", now);
      }
    }
    if (now - lastPaintsMs >= 1000) {
      lastPaintsMs = now;
      std::fprintf(out, "paints %lld", static_cast<long long>(now));
      for (const QPointer<VideoCIView>& v : views)
        std::fprintf(out, " %llu", v ? static_cast<unsigned long long>(v->stats().painted) : 0ULL);
      std::fprintf(out, "\ngiven %lld", static_cast<long long>(now));
      for (const QPointer<VideoCIView>& v : views)
        std::fprintf(out, " %llu", v ? static_cast<unsigned long long>(v->stats().given) : 0ULL);
      std::fprintf(out, "\n");
      std::fflush(out);
    }
  }
};

// Follows the command file and applies each complete line to the window it
// drives: the live window, then the playback window a replay opened.
class BenchCommands {
 public:
  BenchCommands(const char* path, MainWindow* live, std::shared_ptr<BenchReport> report)
      : file_(QString::fromLocal8Bit(path)), live_(live), driven_(live), report_(std::move(report)) {}

  void poll() {
    if (!file_.isOpen() && !file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return;
    pending_ += file_.readAll();
    for (qsizetype end; (end = pending_.indexOf('\n')) >= 0;) {
      const QByteArray command = pending_.left(end).trimmed();
      pending_.remove(0, end + 1);
      if (command.isEmpty()) continue;
      report_->text("did " + command + (run(command) ? " 1" : " 0"));
    }
  }

 private:
  bool run(const QByteArray& command) {
    const QList<QByteArray> words = command.split(' ');
    const QByteArray& verb = words.first();
    const int arg = words.size() > 1 ? words[1].toInt() : 0;
    if (verb == "quit") {
      QApplication::closeAllWindows();
      return true;
    }
    if (!driven_) return false;
    Main_Dialog* panel = driven_->dialog();
    if (verb == "layout") return click(QStringLiteral("m_split_%1").arg(arg));
    if (verb == "snapshot") {
      if (arg < 0 || arg >= kPanes || !panel->imageView(arg) || !panel->imageView(arg)->image()) return false;
      driven_->desktopActions()->saveSnapshot(arg);
      return true;
    }
    if (verb == "replay") return replay(arg);
    if (verb == "close-live") {
      if (!live_ || live_ == driven_) return false;
      live_->close();
      return true;
    }
    if (verb == "play") return click(QStringLiteral("m_playButton"));
    if (verb == "ff") return click(QStringLiteral("m_ffButton"));
    if (verb == "rew") return click(QStringLiteral("m_rewButton"));
    if (verb == "step+") return click(QStringLiteral("m_fowardFrameButton"));
    if (verb == "step-") return click(QStringLiteral("m_reverseFrameButton"));
    return false;
  }

  // Presses a button of the driven window, as a click would: only an
  // enabled one does anything.
  bool click(const QString& name) {
    auto* b = driven_->findChild<QPushButton*>(name);
    if (!b || !b->isEnabled()) return false;
    b->click();
    return true;
  }

  // The live panel's instant replay opens a playback window (MainMenu) that
  // plays; it becomes the driven window, its panes the counted ones.
  bool replay(int channel) {
    if (!live_ || driven_ != live_ || !live_->dialog()->canReplay()) return false;
    const QWidgetList before = QApplication::topLevelWidgets();
    live_->dialog()->requestReplay(channel);
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* search = qobject_cast<SearchWindow*>(w);
      if (!search || before.contains(w)) continue;
      driven_ = search;
      report_->watch(search);
      QObject::connect(search->dialog(), &SearchDialog::sessionReady, search,
                       [report = report_] { report->text("replaying"); });
      return true;
    }
    return false;
  }

  QFile file_;
  QByteArray pending_;
  QPointer<MainWindow> live_;
  QPointer<MainWindow> driven_;
  std::shared_ptr<BenchReport> report_;
};

}  // namespace

bool startBenchReportFromEnvironment(MainWindow* window) {
  const char* port = std::getenv("VYX_BENCH_CONNECT");
  const char* file = std::getenv("VYX_BENCH_REPORT");
  const char* commands = std::getenv("VYX_BENCH_COMMANDS");
  if (!window || (!port && !file && !commands)) return false;
  auto report = std::make_shared<BenchReport>();
  report->clock.start();
  if (file) report->out = std::fopen(file, "w");
  if (const char* n = std::getenv("VYX_BENCH_CHANNELS"))
    report->channels = std::clamp(std::atoi(n), 1, kPanes);
  report->watch(window);
  if (port) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) window->setGeometry(screen->availableGeometry());
    QTimer::singleShot(500, window, [window, report, p = QString::fromLocal8Bit(port)] {
      if (auto* field = window->findChild<QLineEdit*>(QStringLiteral("m_textField_Port"))) field->setText(p);
      if (auto* b = window->findChild<QPushButton*>(QStringLiteral("m_connectButton"))) {
        report->connectMs = report->clock.elapsed();
        report->line("connect %lld\n", report->connectMs);
        b->click();
      }
    });
  }
  // The timers belong to the application: a command may close the window.
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, qApp, [report] { report->tick(); });
  timer->start(10);
  if (commands) {
    auto driver = std::make_shared<BenchCommands>(commands, window, report);
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, qApp, [driver] { driver->poll(); });
    poll->start(kCommandPollMs);
  }
  return true;
}

}  // namespace vyx
