// The report of vyx-probe --export and --record: how it ended, and every
// file kept (path, channel, first and last recorded time, frames, bytes), as
// text or JSON; and the exit status by the probe's table (probe_exit.h).
#pragma once
#include <string>
#include <vector>

#include "export/export_listener.h"
#include "record/channel_recorder.h"
#include "session/session_end.h"

namespace vyx::probe {

struct KeepReport {
  bool exportMode = false;  // else --record
  std::string host;
  int port = 0;
  // How it ended: "done", "interrupted", "bad-request", "session-ended",
  // "stalled"; text: why, when not done.
  std::string outcome = "done";
  std::string text;
  bool connected = false;
  SessionEnd end;
  std::vector<RecordingResult> files;

  int exitCode() const;
  std::string text_report() const;
  std::string json() const;
};

const char* outcomeName(ExportOutcome outcome);

}  // namespace vyx::probe
