// vyx-probe: a command-line client that connects to a DVR, watches its live
// channels for a while and reports what arrived (see probeUsageText()).
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/heap_memory.h"
#include "keep_run.h"
#include "probe_exit.h"
#include "probe_options.h"
#include "probe_run.h"
#include "stderr_log.h"
#include "stop_signals.h"

int main(int argc, char** argv) {
  using namespace vyx::probe;
  ProbeOptions options;
  std::string error;
  if (!parseProbeCommandLine(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::fprintf(stderr, "vyx-probe: %s\n", error.c_str());
    return kExitBadOptions;
  }
  if (options.help) {
    std::fputs(probeUsageText().c_str(), stdout);
    std::fputs("\n", stdout);
    std::fputs(probeExitHelp(), stdout);
    return 0;
  }
  vyx::mapLargeBuffersSeparately();  // recordings and exports run for hours
  if (options.verbose) vyx::tools::logToStderr();

  // SIGINT and SIGTERM end the run early with a clean disconnect: blocked
  // here, before any session thread exists, so every thread inherits the
  // mask and the main thread picks them up between its waits.
  vyx::tools::StopSignals stopSignals;
  auto interrupted = [&stopSignals] { return stopSignals.pending(); };

  if (options.exportMode || options.recordMode) {
    ProgressLine progress(stderr, options.exportMode ? "export" : "record", isatty(STDERR_FILENO) == 1);
    KeepRun keep(options, progress);
    const KeepReport report = keep.run(interrupted);
    if (report.outcome != "done") std::fprintf(stderr, "vyx-probe: %s\n", report.text.c_str());
    std::fputs((options.json ? report.json() : report.text_report()).c_str(), stdout);
    return report.exitCode();
  }

  ProbeRun probe(options);
  ProbeReport report = probe.run(interrupted);
  int status = report.exitCode();
  if (!probe.writeSnapshots(report, error) || !probe.writePictureLog(report, error)) {
    std::fprintf(stderr, "vyx-probe: %s\n", error.c_str());
    if (status == kExitPlayed) status = kExitOutputFailed;
  }
  const std::string out = options.json ? report.json() : report.text();
  std::fputs(out.c_str(), stdout);
  if (!report.connected) std::fprintf(stderr, "vyx-probe: %s\n", report.status.c_str());
  return status;
}
