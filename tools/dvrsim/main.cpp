// vyx-dvrsim: runs one simulated DVR until SIGINT or SIGTERM. The first line
// on standard output is "listening ADDRESS:PORT", the last one "protocol
// errors: N (KIND COUNT, ...)". Options: --help and docs/dvrsim.md.
#include <cstdio>

#include "dvrsim.h"
#include "stderr_log.h"
#include "stop_signals.h"

int main(int argc, char** argv) {
  auto parsed = vyx::dvrsim::parseCommandLine(argc, argv);
  if (parsed.help) {
    std::fputs(vyx::dvrsim::usageText(), stdout);
    return 0;
  }
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "vyx-dvrsim: %s (see --help)\n", parsed.error.c_str());
    return 2;
  }
  if (parsed.verbose) vyx::tools::logToStderr();

  // Blocked before the simulator's threads exist; the main thread waits for them.
  vyx::tools::StopSignals stopSignals;

  vyx::dvrsim::DvrSim sim(parsed.options);
  int port = sim.start();
  if (port < 0) {
    std::fprintf(stderr, "vyx-dvrsim: %s\n", sim.error().c_str());
    return 1;
  }
  std::printf("listening %s:%d\n", parsed.options.bindAddress.c_str(), port);
  std::fflush(stdout);

  stopSignals.wait();
  sim.stop();
  // A client that broke the protocol is worth knowing about even when nobody read the logs.
  std::printf("protocol errors: %s\n", sim.protocolErrors().summary().c_str());
  return 0;
}
