#include "app/bench_report.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/bench_commands.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/video_ci_view.h"
#include "common/heap_memory.h"
#include "media/media_clock.h"

namespace vyx {
namespace {

constexpr int kPanes = 16;
constexpr int kCommandPollMs = 100;
constexpr qint64 kHeapEveryMs = 10000;

// One layout click being measured: the panes it shows and when each painted.
struct Click {
  int layout = 0;
  qint64 plannedMs = 0;  // when the click was due (clock ms)
  std::vector<QPointer<VideoCIView>> panes;
  std::vector<bool> painted;
};

struct BenchReport final : QObject {
  std::FILE* out = nullptr;
  QElapsedTimer clock;
  qint64 connectMs = -1;
  int channels = kPanes;  // per window
  bool allShown = false;
  qint64 lastPaintsMs = 0;
  qint64 lastHeapMs = -kHeapEveryMs;
  std::vector<QPointer<VideoCIView>> views;  // kPanes per window, window after window
  std::vector<std::uint64_t> lastSequence;   // of the picture each pane showed at the last tick
  std::vector<QPointer<MainWindow>> windows;
  std::unique_ptr<Click> click;

  ~BenchReport() override {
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
  qint64 sinceConnect() const { return clock.elapsed() - connectMs; }

  // Adds `window`'s panes to the counted ones.
  void add(QWidget* window) {
    const std::size_t base = views.size();
    views.resize(base + kPanes);
    for (VideoCIView* v : window->findChildren<VideoCIView*>()) {
      const int ch = v->getChannel();
      if (ch < 0 || ch >= kPanes) continue;
      views[base + static_cast<std::size_t>(ch)] = v;
      v->installEventFilter(this);
    }
    lastSequence.assign(views.size(), 0);
  }
  // The panes counted from now on: those of `window` alone.
  void watch(QWidget* window) {
    views.clear();
    add(window);
  }

  void tick() {
    if (connectMs < 0 || !out) return;
    const qint64 now = sinceConnect();
    if (!allShown) {
      bool all = true;
      for (std::size_t i = 0; i < views.size(); ++i)
        if (static_cast<int>(i % kPanes) < channels)
          all = all && views[i] && views[i]->image() && views[i]->stats().painted > 0;
      if (all) {
        allShown = true;
        line("all-shown %lld\n", now);
      }
    }
    // Each new picture a pane holds: its receipt to now (the main thread
    // sees it within one tick of the paint it asked for).
    const std::int64_t nowUs = steadyMicros();
    for (std::size_t i = 0; i < views.size(); ++i) {
      const PictureRef p = views[i] ? views[i]->image() : nullptr;
      if (!p || p->sequence == lastSequence[i]) continue;
      lastSequence[i] = p->sequence;
      if (p->times.received_us > 0)
        std::fprintf(out, "lat %lld %zu %lld\n", static_cast<long long>(now), i,
                     static_cast<long long>(nowUs - p->times.received_us));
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
    if (now - lastHeapMs >= kHeapEveryMs) {
      lastHeapMs = now;
      const HeapUse heap = heapUse();
      std::fprintf(out, "heap %lld %zu %zu\n", static_cast<long long>(now), heap.inUse, heap.held);
      std::fflush(out);
    }
  }

  // Clicks the first window's layout button `layout` (4 or 16), due at
  // plannedMs; the measurement ends when every pane of the new layout has
  // painted (eventFilter) and is written as "click <layout> <ms from the
  // moment it was due>", so a late timer (a busy main thread) counts too.
  void clickLayout(int layout, qint64 plannedMs) {
    if (windows.empty() || !windows.front() || click) return;
    auto* button = windows.front()->findChild<QPushButton*>(QStringLiteral("m_split_%1").arg(layout));
    if (!button) return;
    click = std::make_unique<Click>();
    click->layout = layout;
    click->plannedMs = plannedMs;
    for (int ch = 0; ch < layout && ch < kPanes && ch < static_cast<int>(views.size()); ++ch)
      click->panes.push_back(views[static_cast<std::size_t>(ch)]);
    click->painted.assign(click->panes.size(), false);
    button->click();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || !click) return false;
    bool all = true;
    for (std::size_t i = 0; i < click->panes.size(); ++i) {
      if (click->panes[i] == watched) click->painted[i] = true;
      all = all && click->painted[i];
    }
    if (all) {
      if (out) {
        std::fprintf(out, "click %d %lld\n", click->layout, static_cast<long long>(clock.elapsed() - click->plannedMs));
        std::fflush(out);
      }
      click.reset();
    }
    return false;
  }
};

// Connects `window` to the simulator's port after `delayMs`.
void connectLater(MainWindow* window, const QString& port, int delayMs, const std::shared_ptr<BenchReport>& report) {
  QTimer::singleShot(delayMs, window, [window, report, port] {
    if (auto* field = window->findChild<QLineEdit*>(QStringLiteral("m_textField_Port"))) field->setText(port);
    if (auto* b = window->findChild<QPushButton*>(QStringLiteral("m_connectButton"))) {
      if (report->connectMs < 0) {
        report->connectMs = report->clock.elapsed();
        report->line("connect %lld\n", report->connectMs);
      }
      b->click();
    }
  });
}

// Layout clicks: every `periodMs` layout 4, and layout 16 again a second later.
void startClicks(const std::shared_ptr<BenchReport>& report, int periodMs) {
  auto* clicks = new QTimer(qApp);
  clicks->setTimerType(Qt::PreciseTimer);
  auto due = std::make_shared<qint64>(0);
  QObject::connect(clicks, &QTimer::timeout, qApp, [report, due, periodMs] {
    if (!report->allShown) return;
    // When this tick was due, not when it ran: a late timer is part of the wait.
    const qint64 now = report->clock.elapsed();
    *due = *due == 0 ? now : *due + periodMs;
    report->clickLayout(4, *due);
    const qint64 back = *due + 1000;
    QTimer::singleShot(static_cast<int>(std::max<qint64>(0, back - report->clock.elapsed())), Qt::PreciseTimer, qApp,
                       [report, back] {
                         if (report->click && report->out)  // not painted within the second
                           std::fprintf(report->out, "click %d %lld unfinished\n", report->click->layout,
                                        static_cast<long long>(report->clock.elapsed() - report->click->plannedMs));
                         report->click.reset();
                         report->clickLayout(16, back);
                       });
  });
  clicks->start(periodMs);
}

}  // namespace

bool startBenchReportFromEnvironment(MainMenu& menu, MainWindow* window) {
  const char* port = std::getenv("VYX_BENCH_CONNECT");
  const char* file = std::getenv("VYX_BENCH_REPORT");
  const char* commands = std::getenv("VYX_BENCH_COMMANDS");
  if (!window || (!port && !file && !commands)) return false;
  auto report = std::make_shared<BenchReport>();
  report->clock.start();
  if (file) report->out = std::fopen(file, "w");
  if (const char* n = std::getenv("VYX_BENCH_CHANNELS")) report->channels = std::clamp(std::atoi(n), 1, kPanes);
  report->windows.push_back(window);
  if (const char* w = std::getenv("VYX_BENCH_WINDOWS"); w && std::atoi(w) == 2)
    report->windows.push_back(menu.openLiveWindow());
  for (MainWindow* win : report->windows) report->add(win);
  if (port) {
    // The windows share the screen side by side.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      const int n = static_cast<int>(report->windows.size());
      for (int i = 0; i < n; ++i)
        report->windows[static_cast<std::size_t>(i)]->setGeometry(area.x() + i * area.width() / n, area.y(),
                                                                  area.width() / n, area.height());
    }
    for (MainWindow* win : report->windows) connectLater(win, QString::fromLocal8Bit(port), 500, report);
  }
  // The timers belong to the application: a command may close the window.
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, qApp, [report] { report->tick(); });
  timer->start(10);
  if (const char* c = std::getenv("VYX_BENCH_CLICKS"); c && std::atoi(c) > 0 && port)
    startClicks(report, std::atoi(c) * 1000);
  if (commands) {
    auto driver = std::make_shared<BenchCommands>(
        commands, window, [report](const QByteArray& s) { report->text(s); },
        [report](QWidget* w) { report->watch(w); });
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, qApp, [driver] { driver->poll(); });
    poll->start(kCommandPollMs);
  }
  return true;
}

}  // namespace vyx
