/*
 * Turns a KeepReport into its exit status, a text report and a JSON report, and maps each
 * ExportOutcome to the outcome word the report stores. exitCode() compares those same words, so
 * the strings outcomeName() returns must stay the ones exitCode() tests. json() embeds exitCode(),
 * so the printed status always matches the returned one. Each file's first and last times are
 * shown as DVR time with milliseconds through microsText().
 */
#include "keep_report.h"

#include <sstream>

#include "probe_exit.h"
#include "probe_report.h"

namespace vyx::probe {
namespace {

// "YYYY-MM-DD HH:MM:SS.mmm" of DVR microseconds.
std::string microsText(std::int64_t us) {
  char ms[8];
  // us / 1000 % 1000 is the millisecond part: 1234567890 us gives 1234567 ms and then 567, written
  // ".567"; the buffer fits the dot, three digits and the terminator.
  std::snprintf(ms, sizeof ms, ".%03d", static_cast<int>(us / 1000 % 1000));
  // Whole seconds go to formatDvrTime, and the milliseconds follow them.
  return formatDvrTime(us / 1000000) + ms;
}

}  // namespace

const char* outcomeName(ExportOutcome outcome) {
  switch (outcome) {
    case ExportOutcome::Done:
      return "done";
    case ExportOutcome::Cancelled:
      return "interrupted";
    case ExportOutcome::BadRequest:
      return "bad-request";
    case ExportOutcome::SessionEnded:
      return "session-ended";
    case ExportOutcome::Stalled:
      return "stalled";
  }
  // Reached only for a value outside the enumerators, which then reads as "done".
  return "done";
}

// The first matching rule wins. A bad request beats everything, and a refusal beats a lost
// connection. A failed file (3) beats an incomplete run (6), so an interrupted export that also
// hit a write error exits 3, while one interrupted before connecting exits 1.
int KeepReport::exitCode() const {
  if (outcome == "bad-request") return kExitBadOptions;
  if (end.reason == EndReason::Refused) return kExitRefused;
  if (outcome == "session-ended" || !connected) return kExitConnectFailed;
  for (const RecordingResult& f : files)
    if (!f.ok) return kExitOutputFailed;
  if (outcome != "done") return kExitIncomplete;
  return kExitPlayed;
}

std::string KeepReport::text_report() const {
  std::ostringstream o;
  o << (exportMode ? "export" : "record") << " from " << host << ":" << port << ": " << outcome;
  if (!text.empty()) o << " (" << text << ")";
  o << "\n";
  for (const RecordingResult& f : files) {
    // Channels are held from 0 and shown from 1, as --channels numbers them.
    o << "  CH" << (f.channel + 1) << "  " << f.path << "\n"
      << "       " << microsText(f.firstUs) << " to " << microsText(f.lastUs) << ", " << f.frames << " frames, "
      << f.bytes << " bytes, " << f.width << "x" << f.height;
    if (!f.ok) o << ", stopped: " << f.error;
    o << "\n";
  }
  if (files.empty()) o << "  no file was written\n";
  return o.str();
}

std::string KeepReport::json() const {
  std::ostringstream o;
  o << "{\"mode\":" << jsonString(exportMode ? "export" : "record") << ",\"host\":" << jsonString(host)
    << ",\"port\":" << port << ",\"outcome\":" << jsonString(outcome) << ",\"text\":" << jsonString(text)
    << ",\"exit_code\":" << exitCode() << ",\"files\":[";
  for (std::size_t i = 0; i < files.size(); ++i) {
    const RecordingResult& f = files[i];
    // The comma goes before every item but the first, so the array stays valid JSON for any count
    // of files, none included.
    o << (i ? "," : "") << "{\"path\":" << jsonString(f.path) << ",\"channel\":" << (f.channel + 1)
      << ",\"first\":" << jsonString(microsText(f.firstUs)) << ",\"first_us\":" << f.firstUs
      << ",\"last\":" << jsonString(microsText(f.lastUs)) << ",\"last_us\":" << f.lastUs
      << ",\"frames\":" << f.frames << ",\"bytes\":" << f.bytes << ",\"width\":" << f.width
      << ",\"height\":" << f.height << ",\"ok\":" << (f.ok ? "true" : "false")
      << ",\"error\":" << jsonString(f.error) << "}";
  }
  o << "]}\n";
  return o.str();
}

}  // namespace vyx::probe
