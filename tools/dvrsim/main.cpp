// vyx-dvrsim: runs one simulated DVR until SIGINT or SIGTERM. The first line
// on standard output is "listening ADDRESS:PORT". Options: --help and
// docs/dvrsim.md.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <string_view>

#include "common/log.h"
#include "dvrsim.h"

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
  if (parsed.verbose)
    vyx::log::setSink([](vyx::log::Component c, std::string_view line) {
      std::fprintf(stderr, "[%s] %.*s\n", vyx::log::componentName(c), static_cast<int>(line.size()),
                   line.data());
    });

  // Block the stop signals in every thread; the main thread waits for them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  vyx::dvrsim::DvrSim sim(parsed.options);
  int port = sim.start();
  if (port < 0) {
    std::fprintf(stderr, "vyx-dvrsim: %s\n", sim.error().c_str());
    return 1;
  }
  std::printf("listening %s:%d\n", parsed.options.bindAddress.c_str(), port);
  std::fflush(stdout);

  int sig = 0;
  sigwait(&stopSignals, &sig);
  sim.stop();
  return 0;
}
