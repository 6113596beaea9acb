// What an export reports while it runs and when it ends. ExportSession calls
// these on its own thread ("export"); a window posts them to its main
// thread, the probe prints them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "record/channel_recorder.h"
#include "session/session_end.h"

namespace vyx {

struct ExportProgress {
  std::int64_t reached = 0;  // the recorded time reached, as shown (seconds since 1970, UTC as written)
  double percent = 0.0;      // 0..100 of From → To
  double secondsLeft = 0.0;  // estimated from the pace so far (×1: about the recorded time left)
};

enum class ExportOutcome {
  Done,          // every channel reached To (a channel stopped by a write error is reported in its file)
  Cancelled,     // cancel(): what was written is kept, "-partial"
  BadRequest,    // refused before anything was written: the text names the field
  SessionEnded,  // the DVR refused the session, or ended it: its text; files kept "-partial"
  Stalled,       // the DVR sent nothing further before To: files kept "-partial"
};

struct ExportResult {
  ExportOutcome outcome = ExportOutcome::Done;
  std::string text;   // why it ended otherwise than Done; empty when Done
  SessionEnd end;     // how the export's playback session ended
  std::vector<RecordingResult> files;  // one per channel asked for that got a file
};

class ExportListener {
 public:
  virtual ~ExportListener() = default;
  virtual void onExportProgress(const ExportProgress& progress) = 0;
  // Something the user should know while the export goes on (a channel's
  // file stopped: the disk is full).
  virtual void onExportNotice(const std::string& text) = 0;
  // Exactly once per started export, last.
  virtual void onExportFinished(const ExportResult& result) = 0;
};

}  // namespace vyx
