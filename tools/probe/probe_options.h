// The command line of vyx-probe.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sites/dns_resolver.h"

namespace vyx::probe {

struct ProbeOptions {
  std::string host;  // without the blanks around it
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

  // Playback mode (--playback). Times are seconds since 1970 of the DVR's
  // wall clock written as UTC; 0 = not asked.
  bool playback = false;
  std::int64_t monthStart = 0;  // --days YYYY-MM: 00:00 of the 1st
  std::int64_t dayStart = 0;    // --day YYYY-MM-DD (or the day of --at): 00:00
  std::int64_t at = 0;          // --at "YYYY-MM-DD HH:MM:SS"
  std::vector<std::string> speed;  // --speed: play, pause, ff, rew, step+, step-
  int recordingFps = 30;           // --fps: frame rate of the DVR's recordings

  // Keeping video: --export (the recordings from --from to --to, plain MP4)
  // or --record (live for --seconds, fragmented MP4), into --out.
  bool exportMode = false;
  bool recordMode = false;
  std::int64_t from = 0;           // --from, as --at
  std::int64_t to = 0;             // --to
  std::vector<int> channels;       // --channels 1,2,5 as 0, 1, 4
  std::string outDir;              // --out
};

// The steps --speed takes.
bool isSpeedStep(const std::string& step);
// "YYYY-MM-DD HH:MM:SS", "YYYY-MM-DD" or "YYYY-MM" (per `form`) as UTC seconds;
// false when the text is not exactly that form or names no valid date.
enum class DateForm { Month, Day, Time };
bool parseDate(const std::string& text, DateForm form, std::int64_t& out);

// Parses argv[1..]. On failure returns false with a one-line reason in
// `error` that names the option (and never contains the password); the
// address, the port and the playback times are checked here, before anything
// is sent. --password-file is read here.
bool parseProbeCommandLine(const std::vector<std::string>& args, ProbeOptions& options, std::string& error);

// The sessions' name resolution: --dns-server for every name (no other
// resolver is asked), else the build's servers; the trace lines go to
// standard error with --verbose and nowhere without it, never to standard
// output, which carries the report.
DnsConfig probeDnsConfig(const ProbeOptions& options);

std::string probeUsageText();

}  // namespace vyx::probe
