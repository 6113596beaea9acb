// The command line of vyx-probe.
#pragma once
#include <string>
#include <vector>

namespace vyx::probe {

struct ProbeOptions {
  std::string host;
  int port = 5445;
  std::string user;
  std::string password;  // never printed
  double seconds = 10.0;
  bool json = false;
  std::string snapshotDir;  // "" = no snapshots
  std::string pictureLog;   // "" = no per-picture log
  int clipFrames = 120;     // the simulator's default clip: 4 s at 30 fps
  std::string dnsServer;    // "" = the build's settings; else dotted IPv4 for every name
  int dnsPort = 53;
  bool verbose = false;
  bool help = false;
};

// Parses argv[1..]. On failure returns false with a one-line reason in
// `error` (which never contains the password). --password-file is read here.
bool parseProbeCommandLine(const std::vector<std::string>& args, ProbeOptions& options, std::string& error);

std::string probeUsageText();

}  // namespace vyx::probe
