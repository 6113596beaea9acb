// The benchmarks' command file (VYX_BENCH_COMMANDS, see bench_report.h):
// follows the file and applies each complete line to the window it drives,
// the live window, then the playback window a replay opened. Main thread only.
#pragma once
#include <QByteArray>
#include <QFile>
#include <QPointer>
#include <functional>

#include "app/main_window.h"

namespace vyx {

class BenchCommands {
 public:
  // `say` writes one line to the report; `watch` makes a window's panes the
  // counted ones.
  BenchCommands(const char* path, MainWindow* live, std::function<void(const QByteArray&)> say,
                std::function<void(QWidget*)> watch);

  // Reads what was appended and runs every complete line.
  void poll();

 private:
  bool run(const QByteArray& command);
  bool click(const QString& name);
  bool replay(int channel);

  QFile file_;
  QByteArray pending_;
  QPointer<MainWindow> live_;
  QPointer<MainWindow> driven_;
  std::function<void(const QByteArray&)> say_;
  std::function<void(QWidget*)> watch_;
};

}  // namespace vyx
