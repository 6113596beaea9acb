// vyx-probe --export and --record: an ExportSession (its own playback
// session) or a live session with LiveRecordings, driven from the probe's
// main thread, with progress on standard error (ProgressLine) and a
// KeepReport at the end.
//
// Threads: run() on the probe's main thread; the export's listener calls
// come from the export's thread and are handed over under mutex_.
#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include "export/export_listener.h"
#include "keep_report.h"
#include "probe_options.h"
#include "progress_line.h"

namespace vyx::probe {

class KeepRun final : public ExportListener {
 public:
  KeepRun(ProbeOptions options, ProgressLine& progress);

  KeepReport run(const std::function<bool()>& interrupted);

  void onExportProgress(const ExportProgress& progress) override;
  void onExportNotice(const std::string& text) override;
  void onExportFinished(const ExportResult& result) override;

 private:
  KeepReport exportRecordings(const std::function<bool()>& interrupted);
  KeepReport recordLive(const std::function<bool()>& interrupted);
  KeepReport startReport() const;

  ProbeOptions options_;
  ProgressLine& progress_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<ExportProgress> latest_;
  std::vector<std::string> notices_;
  std::optional<ExportResult> result_;
};

}  // namespace vyx::probe
