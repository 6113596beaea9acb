#include "app/bench_report.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/main_window.h"
#include "app/video_ci_view.h"

namespace vyx {
namespace {

constexpr int kPanes = 16;

struct BenchReport {
  std::FILE* out = nullptr;
  QElapsedTimer clock;
  qint64 connectMs = -1;
  int channels = kPanes;
  bool allShown = false;
  qint64 lastPaintsMs = 0;
  std::array<VideoCIView*, kPanes> views{};

  ~BenchReport() {
    if (out) std::fclose(out);
  }
  void line(const char* fmt, qint64 v) {
    if (!out) return;
    std::fprintf(out, fmt, static_cast<long long>(v));
    std::fflush(out);
  }
  void tick() {
    if (connectMs < 0 || !out) return;
    const qint64 now = clock.elapsed() - connectMs;
    if (!allShown) {
      bool all = true;
      for (int ch = 0; ch < channels; ++ch)
        all = all && views[static_cast<std::size_t>(ch)] && views[static_cast<std::size_t>(ch)]->image() &&
              views[static_cast<std::size_t>(ch)]->stats().painted > 0;
      if (all) {
        allShown = true;
        line("all-shown %lld\n", now);
      }
    }
    if (now - lastPaintsMs >= 1000) {
      lastPaintsMs = now;
      std::fprintf(out, "paints %lld", static_cast<long long>(now));
      for (VideoCIView* v : views)
        std::fprintf(out, " %llu", v ? static_cast<unsigned long long>(v->stats().painted) : 0ULL);
      std::fprintf(out, "\n");
      std::fflush(out);
    }
  }
};

}  // namespace

bool startBenchReportFromEnvironment(MainWindow* window) {
  const char* port = std::getenv("VYX_BENCH_CONNECT");
  const char* file = std::getenv("VYX_BENCH_REPORT");
  if (!window || (!port && !file)) return false;
  auto report = std::make_shared<BenchReport>();
  report->clock.start();
  if (file) report->out = std::fopen(file, "w");
  if (const char* n = std::getenv("VYX_BENCH_CHANNELS"))
    report->channels = std::clamp(std::atoi(n), 1, kPanes);
  for (VideoCIView* v : window->findChildren<VideoCIView*>()) {
    const int ch = v->getChannel();
    if (ch >= 0 && ch < kPanes) report->views[static_cast<std::size_t>(ch)] = v;
  }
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
  auto* timer = new QTimer(window);
  QObject::connect(timer, &QTimer::timeout, window, [report] { report->tick(); });
  timer->start(10);
  return true;
}

}  // namespace vyx
