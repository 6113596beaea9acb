/*
 * Parses vyx-probe's command line into ProbeOptions and holds its usage text.
 * parseProbeCommandLine reads the arguments left to right and checks each value as it is read with
 * the helpers here: dates, channels, seconds, host, port and DNS server. It then checks
 * combinations in order: playback-only options, the --export and --record rules, then the required
 * host, user and password. A repeated option overwrites its earlier value. probeDnsConfig turns
 * the DNS options into the resolver settings the sessions are given.
 */
#include "probe_options.h"

#include <arpa/inet.h>

#include <charconv>
#include <cmath>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>

#include "playback/wire_time.h"
#include "int_option.h"
#include "sites/dvr_address.h"

namespace vyx::probe {
namespace {

bool parseSeconds(const std::string& text, double& out) {
  try {
    std::size_t used = 0;
    // stod skips leading spaces and stops at the first character it cannot use. used != size
    // rejects trailing text such as "10s". The value must be above 0 and at most one day, 86400.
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
  // inet_pton with AF_INET accepts only the four-part dotted form, so a host name or an appended
  // port is refused.
  return inet_pton(AF_INET, text.c_str(), &a) == 1;
}

// First line of a file, without its line end.
bool readFirstLine(const std::string& path, std::string& line) {
  std::ifstream in(path);
  if (!in) return false;
  std::getline(in, line);
  // A file with CRLF line ends would otherwise keep the carriage return in the password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // An empty file yields an empty line and still succeeds; only a read error fails.
  return !in.bad();
}

// A date option's value that parses and that the playback commands' 32-bit
// times can carry (for a month, its 1st day).
bool parsePlaybackDate(const std::string& option, const std::string& text, DateForm form, std::int64_t& out,
                       std::string& error) {
  // Indexed by the DateForm value, so this order has to follow the enum's: month, day, full time.
  static const char* const kForm[] = {"YYYY-MM", "YYYY-MM-DD", "\"YYYY-MM-DD HH:MM:SS\""};
  if (!parseDate(text, form, out)) {
    error = option + " wants " + kForm[static_cast<int>(form)] + ", not " + text;
    return false;
  }
  if (!wire_time::fits(out)) {
    error = option + " " + text +
            " is outside the times a DVR can be asked for (1970-01-01 00:00:01 to 2038-01-19 03:14:07 UTC)";
    return false;
  }
  return true;
}

std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) out.push_back(item);
  return out;
}

// "1,2,5": channels as the panes number them, each once.
bool parseChannels(const std::string& text, std::vector<int>& out, std::string& error) {
  out.clear();
  for (const std::string& item : splitList(text)) {
    int ch = 0;
    // Each item is checked on its own, so one bad item fails the whole list.
    if (!tools::parseIntOption(item, 1, 16, ch)) {
      error = "--channels wants channel numbers 1-16 separated by commas, not " + text;
      return false;
    }
    // The comparison is in 0-based form: "2,2" fails on the second 2.
    for (int seen : out)
      if (seen == ch - 1) {
        error = "--channels names channel " + item + " twice";
        return false;
      }
    // Stored from 0: "1,2,5" becomes 0, 1, 4.
    out.push_back(ch - 1);
  }
  // Reached with items only when the text is empty, since splitList then yields nothing.
  if (out.empty()) error = "--channels wants channel numbers 1-16 separated by commas, not an empty text";
  return !out.empty();
}

// What --export and --record need, and what they cannot be combined with.
bool checkKeepOptions(const ProbeOptions& o, std::string& error) {
  const bool keep = o.exportMode || o.recordMode;
  // Keep-only options without a keep mode are refused rather than ignored.
  if (!keep && (o.from || o.to || !o.channels.empty() || !o.outDir.empty())) {
    error = "--from, --to, --channels and --out need --export or --record";
    return false;
  }
  if (!keep) return true;
  // Only the first failing rule sets error, so "--export --record" without --out reports the
  // combination, not the folder.
  if (o.exportMode && o.recordMode) error = "--export and --record cannot be combined";
  else if (o.playback) error = "--playback cannot be combined with --export or --record";
  else if (o.outDir.empty()) error = "--out is required: the folder for the files";
  else if (o.channels.empty()) error = "--channels is required: the channels to keep, e.g. 1,2,5";
  else if (o.recordMode && (o.from || o.to)) error = "--from and --to belong to --export; --record takes --seconds";
  else if (o.exportMode && (!o.from || !o.to)) error = "--export needs --from and --to";
  else if (o.exportMode && o.from >= o.to) error = "--from must be before --to";
  return error.empty();
}

}  // namespace

bool isSpeedStep(const std::string& step) {
  for (const char* s : {"play", "pause", "ff", "rew", "step+", "step-"})
    if (step == s) return true;
  return false;
}

bool parseDate(const std::string& text, DateForm form, std::int64_t& out) {
  // The length picks how much of the pattern is used: 7 for YYYY-MM, 10 for a day, 19 for a full
  // time.
  const std::size_t want = form == DateForm::Month ? 7 : form == DateForm::Day ? 10 : 19;
  const char* pattern = "dddd-dd-dd dd:dd:dd";
  if (text.size() != want) return false;
  for (std::size_t i = 0; i < want; ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    // Each position must be a digit exactly where the pattern has d, and elsewhere the same
    // separator: "2026-3-05" fails on length, "2026/03/05" on the slash.
    if ((pattern[i] == 'd') != digit || (!digit && text[i] != pattern[i])) return false;
  }
  // stoi cannot throw here, since every position it reads was checked as a digit.
  auto num = [&](std::size_t at, std::size_t len) { return std::stoi(text.substr(at, len)); };
  std::tm tm{};
  tm.tm_year = num(0, 4) - 1900;
  tm.tm_mon = num(5, 2) - 1;
  // A month form stands for its 1st day.
  tm.tm_mday = form == DateForm::Month ? 1 : num(8, 2);
  if (form == DateForm::Time) {
    tm.tm_hour = num(11, 2);
    tm.tm_min = num(14, 2);
    tm.tm_sec = num(17, 2);
  }
  // timegm normalises its argument in place, so the fields as asked are kept for the comparison
  // below.
  const std::tm asked = tm;
  // timegm reads the fields as UTC, so the result does not depend on the local time zone.
  const std::time_t t = timegm(&tm);
  // timegm() normalises 2026-02-30 into March: such a date is refused.
  if (tm.tm_year != asked.tm_year || tm.tm_mon != asked.tm_mon || tm.tm_mday != asked.tm_mday ||
      tm.tm_hour != asked.tm_hour || tm.tm_min != asked.tm_min || tm.tm_sec != asked.tm_sec)
    return false;
  out = static_cast<std::int64_t>(t);
  return true;
}

// On failure, error holds the message and o may already be partly filled.
bool parseProbeCommandLine(const std::vector<std::string>& args, ProbeOptions& o, std::string& error) {
  bool havePassword = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument and moves i past it, so a value is never read as an option. At the
    // end of the list it fails with "needs a value".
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
    } else if (a == "--playback") {
      o.playback = true;
    } else if (a == "--export") {
      o.exportMode = true;
    } else if (a == "--record") {
      o.recordMode = true;
    } else if (a == "--from") {
      if (!value(v) || !parsePlaybackDate(a, v, DateForm::Time, o.from, error)) return false;
    } else if (a == "--to") {
      if (!value(v) || !parsePlaybackDate(a, v, DateForm::Time, o.to, error)) return false;
    } else if (a == "--channels") {
      if (!value(v) || !parseChannels(v, o.channels, error)) return false;
    } else if (a == "--out") {
      if (!value(o.outDir)) return false;
    } else if (a == "--days") {
      if (!value(v) || !parsePlaybackDate(a, v, DateForm::Month, o.monthStart, error)) return false;
    } else if (a == "--day") {
      if (!value(v) || !parsePlaybackDate(a, v, DateForm::Day, o.dayStart, error)) return false;
    } else if (a == "--at") {
      if (!value(v) || !parsePlaybackDate(a, v, DateForm::Time, o.at, error)) return false;
    } else if (a == "--fps") {
      if (!value(v)) return false;
      if (!tools::parseIntOption(v, 1, 60, o.recordingFps)) {
        error = "--fps wants 1-60, not " + v;
        return false;
      }
    } else if (a == "--speed") {
      if (!value(v)) return false;
      // Every step is checked, so one unknown name fails the whole list.
      o.speed = splitList(v);
      for (const std::string& step : o.speed)
        if (!isSpeedStep(step)) {
          error = "--speed wants a comma-separated list of play, pause, ff, rew, step+, step-, not " + v;
          return false;
        }
    } else if (a == "--host") {
      if (!value(v)) return false;
      // Only Empty and HasPort are refused here; otherwise host.address is stored as
      // checkDvrAddress returns it.
      const CheckedAddress host = checkDvrAddress(v);
      if (host.problem == AddressProblem::Empty) {
        error = "--host wants the DVR's address (dotted IPv4 or a name), not an empty text";
        return false;
      }
      if (host.problem == AddressProblem::HasPort) {
        error = "--host takes no port: give the address alone and the port with --port, not " + v;
        return false;
      }
      o.host = host.address;
    } else if (a == "--user") {
      if (!value(o.user)) return false;
    } else if (a == "--password") {
      if (!value(o.password)) return false;
      // havePassword tracks that a password was given, so an empty --password "" still counts.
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
      const std::optional<int> port = parseDvrPort(v);
      if (!port) {
        error = "--port wants a number from 1 to 65535, not " + v;
        return false;
      }
      o.port = *port;
    } else if (a == "--seconds") {
      if (!value(v)) return false;
      if (!parseSeconds(v, o.seconds)) {
        error = "--seconds wants a positive number up to 86400, not " + v;
        return false;
      }
    } else if (a == "--clip-frames") {
      if (!value(v)) return false;
      // 0 is allowed and means the clip has no loop.
      if (!tools::parseIntOption(v, 0, 4096, o.clipFrames)) {
        error = "--clip-frames wants 0-4096, not " + v;
        return false;
      }
    } else if (a == "--dns-server") {
      if (!value(v)) return false;
      std::string addr = v;
      if (auto colon = v.find(':'); colon != std::string::npos) {
        addr = v.substr(0, colon);
        if (!tools::parseIntOption(v.substr(colon + 1), 1, 65535, o.dnsPort)) {
          error = "--dns-server wants ADDRESS[:PORT], not " + v;
          return false;
        }
      }
      if (!isDottedIpv4(addr)) {
        error = "--dns-server wants a dotted IPv4 address, not " + v;
        return false;
      }
      // Only the address is stored; the port went to o.dnsPort above.
      o.dnsServer = addr;
    } else {
      // Positional arguments are refused as well, since every argument must be a known option.
      error = "unknown option " + a + " (see --help)";
      return false;
    }
  }
  // --help skips every combination check, so it works beside any other options that parse.
  if (o.help) return true;
  // These checks run after all arguments are read, so the order of options on the line does not
  // matter.
  if (!o.playback && (o.monthStart || o.dayStart || o.at || !o.speed.empty())) {
    error = "--days, --day, --at and --speed need --playback";
    return false;
  }
  if (!o.speed.empty() && !o.at) {
    error = "--speed needs --at (playback starts there)";
    return false;
  }
  if (!checkKeepOptions(o, error)) return false;
  // The daylight-saving window of --at's day decides the time sent.
  if (o.at && !o.dayStart) o.dayStart = o.at - o.at % 86400;
  // The required fields are checked last, so a wrong combination is reported before a missing
  // --host.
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

DnsConfig probeDnsConfig(const ProbeOptions& o) {
  // Without --dns-server the settings come from DnsConfig::fromSettings(); with it, only that
  // server is asked, at o.dnsPort.
  DnsConfig dns = o.dnsServer.empty() ? DnsConfig::fromSettings()
                                      : DnsConfig::oneServer(o.dnsServer, static_cast<std::uint16_t>(o.dnsPort));
  // DNS tracing follows --verbose, so the resolver's trace appears on standard error beside the
  // other diagnostics.
  dns.trace = o.verbose ? DnsTraceSink::StandardError : DnsTraceSink::None;
  return dns;
}

std::string probeUsageText() {
  return R"(Usage: vyx-probe --host H [--port P] --user U (--password W | --password-file F) [options]
       vyx-probe --playback --host H [--port P] --user U --password W
                 [--days YYYY-MM] [--day YYYY-MM-DD] [--at "YYYY-MM-DD HH:MM:SS"]
                 [--speed SPEC] [--seconds S] [--json] [--snapshot-dir D] [--picture-log F]
       vyx-probe --export --from "YYYY-MM-DD HH:MM:SS" --to "YYYY-MM-DD HH:MM:SS"
                 --channels 1,2,5 --out DIR --host H --user U --password W [--json]
       vyx-probe --record --seconds N --channels 1,2 --out DIR --host H --user U --password W [--json]
Connects to a DVR, watches its live channels for a while, disconnects and
reports per channel what arrived (the exit status: below).
With --playback it opens a playback session instead: --days prints the
recorded days of a month, --day the daylight-saving window of a day, --at
plays from that recorded time (as the Go button does) for S seconds, and
--speed presses the playback buttons in turn about a second apart
(play, pause, ff, rew, step+, step-; "ff,ff" is FF X2). The recorded time of
each picture is read from the simulator's test pattern (--fps N: the
recording's frame rate, 30).
With --export it keeps the recordings of the channels from --from to --to
(played at x1 as the Go button plays them, daylight-saving hour included)
as one MP4 file per channel in --out, named <DVR address>_CH<n>_<time>.mp4;
with --record it keeps the live video of the channels for --seconds as
fragmented MP4. Progress goes to standard error (a bar on a terminal, a
line per 10 % otherwise); the report lists every file (path, channel, first
and last recorded time, frames, bytes). A file that is not complete
(interrupted, a full disk, a DVR that ended the session) is named -partial.

  --host H            DVR address: dotted IPv4, host name or DDNS name
  --port P            RTSP port (5445)
  --user U            user ID
  --password W        password (visible to other users in the process list)
  --password-file F   read the password from the first line of F instead
  --seconds S         how long to stay connected, fractions allowed (10)
  --json              print the report as JSON; per channel besides the counters:
                      latency_ms_p50 / latency_ms_p99 (frame received to picture
                      shown, over the run), fps_shown, kbps (over the run) and
                      status (the DVR's flags at the end: known, recording,
                      motion, alarm, video_loss, hdd_space as sent or null);
                      for the run, keepalive_longest_interval_ms (the longest
                      time between two keep-alives on one channel)
  --snapshot-dir D    write each channel's last picture as D/chNN.png (NN = 00..15)
  --picture-log F     write one line per picture (frame index and stage times)
  --clip-frames N     frames of the test clip's loop, for the frame count (120; 0 = no loop)
  --dns-server A[:P]  ask this DNS server (dotted IPv4) for every host name,
                      and no other resolver
  --export            keep recordings as MP4 (with --from, --to, --channels, --out)
  --record            keep live video as MP4 for --seconds (with --channels, --out)
  --from T, --to T    the recorded range to export, "YYYY-MM-DD HH:MM:SS" as shown
  --channels LIST     channels to keep, numbered from 1: 1,2,5
  --out DIR           the folder for the files (it must exist and be writable)
  --verbose           diagnostics (and the DNS resolver's trace) on standard error
  --help              this text
)";
}

}  // namespace vyx::probe
