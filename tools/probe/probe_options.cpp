#include "probe_options.h"

#include <arpa/inet.h>

#include <charconv>
#include <cmath>
#include <fstream>

namespace vyx::probe {
namespace {

bool parseInt(const std::string& text, int lo, int hi, int& out) {
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

bool parseSeconds(const std::string& text, double& out) {
  try {
    std::size_t used = 0;
    double v = std::stod(text, &used);
    if (used != text.size() || !std::isfinite(v) || v <= 0 || v > 86400) return false;
    out = v;
    return true;
  } catch (...) {
    return false;
  }
}

bool isDottedIpv4(const std::string& text) {
  in_addr a{};
  return inet_pton(AF_INET, text.c_str(), &a) == 1;
}

// First line of a file, without its line end.
bool readFirstLine(const std::string& path, std::string& line) {
  std::ifstream in(path);
  if (!in) return false;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return !in.bad();
}

}  // namespace

bool parseProbeCommandLine(const std::vector<std::string>& args, ProbeOptions& o, std::string& error) {
  bool havePassword = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--json") {
      o.json = true;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a == "--host") {
      if (!value(o.host)) return false;
    } else if (a == "--user") {
      if (!value(o.user)) return false;
    } else if (a == "--password") {
      if (!value(o.password)) return false;
      havePassword = true;
    } else if (a == "--password-file") {
      if (!value(v)) return false;
      if (!readFirstLine(v, o.password)) {
        error = "cannot read the password file " + v;
        return false;
      }
      havePassword = true;
    } else if (a == "--snapshot-dir") {
      if (!value(o.snapshotDir)) return false;
    } else if (a == "--picture-log") {
      if (!value(o.pictureLog)) return false;
    } else if (a == "--port") {
      if (!value(v)) return false;
      if (!parseInt(v, 1, 65535, o.port)) {
        error = "--port wants 1-65535, not " + v;
        return false;
      }
    } else if (a == "--seconds") {
      if (!value(v)) return false;
      if (!parseSeconds(v, o.seconds)) {
        error = "--seconds wants a positive number up to 86400, not " + v;
        return false;
      }
    } else if (a == "--clip-frames") {
      if (!value(v)) return false;
      if (!parseInt(v, 0, 4096, o.clipFrames)) {
        error = "--clip-frames wants 0-4096, not " + v;
        return false;
      }
    } else if (a == "--dns-server") {
      if (!value(v)) return false;
      std::string addr = v;
      if (auto colon = v.find(':'); colon != std::string::npos) {
        addr = v.substr(0, colon);
        if (!parseInt(v.substr(colon + 1), 1, 65535, o.dnsPort)) {
          error = "--dns-server wants ADDRESS[:PORT], not " + v;
          return false;
        }
      }
      if (!isDottedIpv4(addr)) {
        error = "--dns-server wants a dotted IPv4 address, not " + v;
        return false;
      }
      o.dnsServer = addr;
    } else {
      error = "unknown option " + a + " (see --help)";
      return false;
    }
  }
  if (o.help) return true;
  if (o.host.empty()) {
    error = "--host is required";
    return false;
  }
  if (o.user.empty()) {
    error = "--user is required";
    return false;
  }
  if (!havePassword) {
    error = "--password or --password-file is required";
    return false;
  }
  return true;
}

std::string probeUsageText() {
  return R"(Usage: vyx-probe --host H [--port P] --user U (--password W | --password-file F) [options]
Connects to a DVR, watches its live channels for a while, disconnects and
reports per channel what arrived. Exit status 0 when the session came up.

  --host H            DVR address: dotted IPv4, host name or DDNS name
  --port P            RTSP port (5445)
  --user U            user ID
  --password W        password (visible to other users in the process list)
  --password-file F   read the password from the first line of F instead
  --seconds S         how long to stay connected, fractions allowed (10)
  --json              print the report as JSON
  --snapshot-dir D    write each channel's last picture as D/chNN.png (NN = 00..15)
  --picture-log F     write one line per picture (frame index and stage times)
  --clip-frames N     frames of the test clip's loop, for the frame count (120; 0 = no loop)
  --dns-server A[:P]  ask this DNS server (dotted IPv4) for every host name
  --verbose           diagnostics on standard error
  --help              this text
)";
}

}  // namespace vyx::probe
