// vyx-probe: a command-line client that connects to a DVR, watches its live
// channels for a while and reports what arrived (see probeUsageText()).
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/log.h"
#include "probe_options.h"
#include "probe_run.h"

int main(int argc, char** argv) {
  using namespace vyx::probe;
  ProbeOptions options;
  std::string error;
  if (!parseProbeCommandLine(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::fprintf(stderr, "vyx-probe: %s\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(probeUsageText().c_str(), stdout);
    return 0;
  }
  if (options.verbose)
    vyx::log::setSink([](vyx::log::Component c, std::string_view line) {
      std::fprintf(stderr, "[%s] %.*s\n", vyx::log::componentName(c), static_cast<int>(line.size()),
                   line.data());
    });

  // SIGINT and SIGTERM end the run early with a clean disconnect: blocked
  // here, before any session thread exists, so every thread inherits the
  // mask and the main thread picks them up between its waits.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  auto interrupted = [&stopSignals] {
    const timespec now{0, 0};
    return sigtimedwait(&stopSignals, nullptr, &now) > 0;
  };

  ProbeRun probe(options);
  ProbeReport report = probe.run(interrupted);
  int status = report.exitCode();
  if (!probe.writeSnapshots(report, error) || !probe.writePictureLog(report, error)) {
    std::fprintf(stderr, "vyx-probe: %s\n", error.c_str());
    if (status == 0) status = 3;
  }
  const std::string out = options.json ? report.json() : report.text();
  std::fputs(out.c_str(), stdout);
  if (!report.connected) std::fprintf(stderr, "vyx-probe: %s\n", report.status.c_str());
  return status;
}
