/*
 * Turns the simulator's command line into DvrSimOptions. parseCommandLine() walks argv once,
 * accepts "--name value" or "--name=value", and hands compound values to the parsers here: fault
 * specs, stream files, recording spans, days and clock times, all read as UTC. Each parser reports
 * a problem by writing one message to the error string and returning nothing. parseCommandLine
 * stops at the first message and returns it together with the options read so far. kFaultNames
 * serves both directions, name to kind in parseFault and kind to name in faultName.
 */
#include "options.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "int_option.h"

namespace vyx::dvrsim {
namespace {

// Pairs a fault kind with the name --fault uses for it.
struct FaultName {
  FaultKind kind;
  const char* name;
};
// Each kind and each name appears once, and both lookups search the table linearly.
constexpr FaultName kFaultNames[] = {
    {FaultKind::ResetMidFrame, "reset-mid-frame"},
    {FaultKind::StopAfterLogin, "stop-after-login"},
    {FaultKind::Garbage, "garbage"},
    {FaultKind::SplitReplies, "split-replies"},
    {FaultKind::DescribeNoBody, "describe-no-body"},
    {FaultKind::HugeContentLength, "huge-content-length"},
    {FaultKind::SeqGap, "seq-gap"},
    {FaultKind::FuaNoEnd, "fua-no-end"},
    {FaultKind::SlowReader, "slow-reader"},
    {FaultKind::RefuseLogin, "refuse-login"},
    {FaultKind::NoReply, "no-reply"},
    {FaultKind::LateReply, "late-reply"},
};

// Seconds since 1970 as digits, or "YYYY-MM-DD HH:MM:SS" / "YYYY-MM-DDTHH:MM:SS" taken as UTC.
bool parseClock(const std::string& s, std::int64_t* out) {
  long long v;
  // A plain number from 0 to 0xffffffff is taken as seconds; anything else must be in the date
  // form.
  if (tools::parseIntOption(s, 0LL, 0xffffffffLL, v)) {
    *out = v;
    return true;
  }
  std::tm tm{};
  int n = 0;
  // %*1[ T] accepts one space or 'T' between date and time. %n with the size check rejects
  // anything after the seconds, such as a trailing "Z".
  if (std::sscanf(s.c_str(), "%4d-%2d-%2d%*1[ T]%2d:%2d:%2d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                  &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &n) != 6 ||
      static_cast<std::size_t>(n) != s.size())
    return false;
  // struct tm counts years from 1900 and months from 0, and timegm reads the fields as UTC.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  std::time_t t = timegm(&tm);
  // Times before 1970 are refused.
  if (t < 0) return false;
  *out = t;
  return true;
}

}  // namespace

// "3=clip.mp4" gives channel 2 and path "clip.mp4". "a=b.mp4" (the first non-digit is not the '=')
// and "123=x" (more than two digits) stay whole paths. "0=x" and "17=x" are errors.
std::optional<StreamFile> parseStreamFile(const std::string& text, std::string* error) {
  StreamFile f;
  f.path = text;
  // "N=PATH" names a channel (1..16 as the client shows it); a path that
  // merely contains '=' after a non-number stays a path.
  if (std::size_t eq = text.find('=');
      eq != std::string::npos && eq > 0 && eq <= 2 && text.find_first_not_of("0123456789") == eq) {
    int n = 0;
    if (!tools::parseIntOption(text.substr(0, eq), 1, 16, n)) {
      if (error) *error = "--stream-file: the channel must be 1..16";
      return std::nullopt;
    }
    f.channel = n - 1;
    f.path = text.substr(eq + 1);
  }
  // An empty path, whether given alone or after "N=", is an error.
  if (f.path.empty()) {
    if (error) *error = "--stream-file: expected [CHANNEL=]FILE";
    return std::nullopt;
  }
  return f;
}

// Accepts exactly YYYY-MM-DD with month 1..12 and day 1..31, and returns the seconds since 1970 of
// that day's midnight UTC.
std::optional<std::int64_t> parseDay(const std::string& text) {
  std::tm tm{};
  int n = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &n) != 3 ||
      static_cast<std::size_t>(n) != text.size() || tm.tm_mon < 1 || tm.tm_mon > 12 || tm.tm_mday < 1 ||
      tm.tm_mday > 31)
    return std::nullopt;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  std::time_t t = timegm(&tm);
  if (t < 0) return std::nullopt;
  return static_cast<std::int64_t>(t);
}

// The same forms as --clock, except "now".
std::optional<std::int64_t> parseTime(const std::string& text) {
  std::int64_t t;
  if (!parseClock(text, &t)) return std::nullopt;
  return t;
}

// Reads FROM/TO[@MASK]. The text after '@' is a channel mask from 1 to 0xffff; the rest splits at
// its first '/' into two times, and TO must be later than FROM. Without '@' the span keeps its
// default mask.
std::optional<RecordingSpan> parseRecordingSpan(const std::string& text, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<RecordingSpan> {
    if (error) *error = "--recording " + text + ": " + why;
    return std::nullopt;
  };
  RecordingSpan span;
  std::string range = text;
  if (std::size_t at = text.find('@'); at != std::string::npos) {
    long long mask;
    if (!tools::parseIntOption(text.substr(at + 1), 1LL, 0xffffLL, mask)) return fail("expected a channel mask 1..0xffff");
    span.channelMask = static_cast<std::uint16_t>(mask);
    range = text.substr(0, at);
  }
  std::size_t slash = range.find('/');
  if (slash == std::string::npos) return fail("expected FROM/TO");
  auto from = parseTime(range.substr(0, slash)), to = parseTime(range.substr(slash + 1));
  if (!from || !to) return fail("expected times as seconds or YYYY-MM-DDTHH:MM:SS");
  if (*to <= *from) return fail("TO must lie after FROM");
  span.begin = *from;
  span.end = *to;
  return span;
}

const char* faultName(FaultKind kind) {
  for (const auto& f : kFaultNames)
    if (f.kind == kind) return f.name;
  return "?";
}

// Reads KIND[:key=value,...]. Defaults that depend on the kind are set before the keys, so a key
// can override them: huge-content-length targets DESCRIBE, and stop-after-login and slow-reader
// last 5000 ms.
std::optional<FaultSpec> parseFault(const std::string& text, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<FaultSpec> {
    if (error) *error = "--fault " + text + ": " + why;
    return std::nullopt;
  };
  std::string kindText = text.substr(0, text.find(':'));
  FaultSpec spec;
  bool known = false;
  for (const auto& f : kFaultNames)
    if (kindText == f.name) {
      spec.kind = f.kind;
      known = true;
    }
  if (!known) return fail("unknown fault kind");
  if (spec.kind == FaultKind::HugeContentLength) spec.method = "DESCRIBE";
  if (spec.kind == FaultKind::StopAfterLogin || spec.kind == FaultKind::SlowReader) spec.forMs = 5000;
  // pos first points at the ':' and then at each ',', and each item starts one byte after it. A
  // trailing ':' or ',' gives an empty item, which fails for lack of '='. A repeated key
  // overwrites the earlier value.
  std::size_t pos = kindText.size();
  while (pos < text.size()) {
    std::size_t start = pos + 1;
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(start, end - start);
    pos = end;
    std::size_t eq = item.find('=');
    if (eq == std::string::npos) return fail("expected key=value, got \"" + item + "\"");
    std::string key = item.substr(0, eq), value = item.substr(eq + 1);
    bool ok = true;
    if (key == "channel")
      ok = tools::parseIntOption(value, -1, 15, spec.channel);
    else if (key == "after")
      ok = tools::parseIntOption(value, 0, 3600000, spec.afterMs);
    else if (key == "for")
      ok = tools::parseIntOption(value, 0, 3600000, spec.forMs);
    else if (key == "count")
      ok = tools::parseIntOption(value, 1, 1000000, spec.count);
    else if (key == "method")
      spec.method = value;
    else
      return fail("unknown key \"" + key + "\"");
    if (!ok) return fail("bad value for " + key);
  }
  return spec;
}

// Reads argv left to right. A repeated option overwrites the earlier one, except --user,
// --stream-file, --recording, --status, --status-file and --fault, which add to a list.
ParsedCommandLine parseCommandLine(int argc, const char* const* argv) {
  ParsedCommandLine r;
  DvrSimOptions& o = r.options;
  bool usersGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool hasInlineValue = false;
    // Only arguments that begin with "--" are split, and at their first '=', so the value itself
    // may contain '='.
    if (std::size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasInlineValue = true;
    }
    // A flag given a value, such as "--open=1", matches no branch and ends as an unknown option.
    auto flag = [&](const char* name) { return arg == name && !hasInlineValue; };
    // When the value is missing, takes() sets the error but returns false. The chain goes on, and
    // the last branch keeps that message rather than replacing it.
    auto takes = [&](const char* name) {
      if (arg != name) return false;
      if (!hasInlineValue) {
        if (i + 1 >= argc) {
          r.error = std::string(name) + " needs a value";
          return false;
        }
        value = argv[++i];
      }
      return true;
    };
    // Returns true whenever the name matched, even for a bad number, so the chain stops there and
    // the error set here is returned.
    auto intOpt = [&](const char* name, int lo, int hi, int* out) {
      if (!takes(name)) return false;
      if (!tools::parseIntOption(value, lo, hi, *out))
        r.error = std::string(name) + ": expected a number from " + std::to_string(lo) + " to " +
                  std::to_string(hi);
      return true;
    };
    if (flag("--help") || flag("-h")) {
      r.help = true;
    } else if (flag("--open")) {
      o.open = true;
    } else if (flag("--no-get-parameter")) {
      o.announceGetParameter = false;
    } else if (flag("--user-agent-first")) {
      o.userAgentFirst = true;
    } else if (flag("--lenient")) {
      o.strict = false;
    } else if (flag("--audio")) {
      o.audio = true;
    } else if (flag("--stap-a")) {
      o.stapA = true;
    } else if (flag("--verbose")) {
      r.verbose = true;
    } else if (takes("--bind")) {
      o.bindAddress = value;
    } else if (intOpt("--port", 0, 65535, &o.port) || intOpt("--max-channel", 1, 16, &o.maxChannel) ||
               intOpt("--channels", 1, 16, &o.maxChannel) || intOpt("--device-type", 0, 255, &o.deviceType) ||
               intOpt("--oem-type", 0, 255, &o.oemType) || intOpt("--user-rights", 0, 255, &o.userRights) ||
               intOpt("--web-port", 0, 65535, &o.webPort) ||
               intOpt("--protocol-version", 0, 999, &o.protocolVersion) ||
               intOpt("--keepalive-timeout", 0, 3600000, &o.keepAliveTimeoutMs) ||
               intOpt("--fps", 1, 60, &o.fps) || intOpt("--clip-seconds", 1, 60, &o.clipSeconds) ||
               intOpt("--mtu", 64, 65000, &o.mtu) ||
               intOpt("--motion-period", 10, 3600000, &o.motionPeriodMs) ||
               intOpt("--status-loop", 0, 86400000, &o.statusLoopMs)) {
    } else if (takes("--keepalive-reply-length")) {
      // Only these three lengths are accepted.
      if (value == "32" || value == "36" || value == "40")
        o.keepAliveReplyLength = std::atoi(value.c_str());
      else
        r.error = "--keepalive-reply-length: expected 32, 36 or 40";
    } else if (takes("--login-result")) {
      int v;
      if (tools::parseIntOption(value, -128, 127, v))
        o.forcedLoginResult = v;
      else
        r.error = "--login-result: expected a number from -128 to 127";
    } else if (takes("--user")) {
      std::size_t colon = value.find(':');
      if (colon == std::string::npos || colon == 0) {
        r.error = "--user: expected ID:PASSWORD";
      } else {
        // The first --user replaces the default users and later ones append. An empty password is
        // allowed, an empty ID is not.
        if (!usersGiven) o.users.clear();
        usersGiven = true;
        o.users.push_back({value.substr(0, colon), value.substr(colon + 1)});
      }
    } else if (takes("--size")) {
      int w = 0, h = 0, n = 0;
      // %n with the size check rejects trailing text, and (w | h) & 1 is non-zero when either side
      // is odd, so "640x481" fails.
      if (std::sscanf(value.c_str(), "%dx%d%n", &w, &h, &n) != 2 ||
          static_cast<std::size_t>(n) != value.size() || w < 64 || h < 32 || w > 1920 || h > 1080 ||
          (w | h) & 1)
        r.error = "--size: expected WIDTHxHEIGHT, even, from 64x32 to 1920x1080";
      o.width = w;
      o.height = h;
    } else if (takes("--stream-file")) {
      if (auto f = parseStreamFile(value, &r.error)) o.streamFiles.push_back(*f);
    } else if (takes("--cache-dir")) {
      o.cacheDir = value;
    } else if (takes("--clock")) {
      std::int64_t t;
      // "now" clears a fixed DVR clock that an earlier --clock set.
      if (value == "now")
        o.dvrClock.reset();
      else if (parseClock(value, &t))
        o.dvrClock = t;
      else
        r.error = "--clock: expected now, seconds since 1970 or YYYY-MM-DDTHH:MM:SS (UTC)";
    } else if (takes("--recorded-days")) {
      std::vector<std::int64_t> days;
      // "none" leaves the list empty; otherwise every comma-separated day must parse. pos <= size
      // makes a trailing comma yield an empty item, which fails.
      for (std::size_t pos = 0; value != "none" && pos <= value.size();) {
        std::size_t comma = value.find(',', pos);
        if (comma == std::string::npos) comma = value.size();
        auto day = parseDay(value.substr(pos, comma - pos));
        if (!day) {
          r.error = "--recorded-days: expected none or YYYY-MM-DD[,YYYY-MM-DD...]";
          break;
        }
        days.push_back(*day);
        pos = comma + 1;
      }
      o.recordedDays = days;
    } else if (takes("--recording")) {
      if (auto span = parseRecordingSpan(value, &r.error)) o.recordings.push_back(*span);
    } else if (takes("--dls")) {
      std::size_t slash = value.find('/');
      // Both halves must parse, and FROM must come first.
      auto from = slash == std::string::npos ? std::nullopt : parseTime(value.substr(0, slash));
      auto to = slash == std::string::npos ? std::nullopt : parseTime(value.substr(slash + 1));
      if (from && to && *from < *to) {
        o.dlsBegin = *from;
        o.dlsEnd = *to;
      } else {
        r.error = "--dls: expected FROM/TO, times as seconds or YYYY-MM-DDTHH:MM:SS, FROM before TO";
      }
    } else if (takes("--motion")) {
      long long v;
      if (tools::parseIntOption(value, 0LL, 0xffffLL, v))
        o.motionMask = static_cast<std::uint16_t>(v);
      else
        r.error = "--motion: expected a 16-bit mask";
    } else if (takes("--status")) {
      if (auto e = parseStatusEntry(value, &r.error)) o.status.push_back(*e);
    } else if (takes("--status-file")) {
      if (auto f = readStatusFile(value, &r.error)) o.status.insert(o.status.end(), f->begin(), f->end());
    } else if (takes("--log")) {
      o.requestLogFile = value;
    } else if (takes("--frame-log")) {
      o.frameLogFile = value;
    } else if (takes("--fault")) {
      if (auto f = parseFault(value, &r.error)) o.faults.push_back(*f);
    } else if (r.error.empty()) {
      r.error = "unknown option " + arg;
    }
    // The first error ends parsing; later arguments are not read.
    if (!r.error.empty()) return r;
  }
  // The check runs after all options, so --status-loop may come before or after the entries it
  // bounds. An entry at or beyond the loop length is refused, and a loop of 0 checks nothing.
  for (const auto& e : o.status)
    if (o.statusLoopMs > 0 && e.atMs >= o.statusLoopMs)
      r.error = "--status-loop: an entry lies beyond the loop";
  return r;
}

}  // namespace vyx::dvrsim
