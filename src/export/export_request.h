// What an export asks for, and the checks that need no DVR: From before To,
// both times ones the playback commands can carry, channels 0..15 without
// repeats, a folder that exists and can be written. The checks that need
// the DVR (its channel count, its recorded days) are the export session's.
//
// Times are what the user typed or sees: seconds since 1970 of the DVR's
// wall clock written as UTC, inside a daylight-saving window an hour later
// than recorded (the Go button's rule turns them into recorded times).
// Pure apart from the folder check; any thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "session/session_control.h"

namespace vyx {

struct ExportRequest {
  ConnectParams dvr;
  std::int64_t from = 0;
  std::int64_t to = 0;
  std::vector<int> channels;  // 0..15, as the panes number them from 1 less one
  std::string folder;
};

// Empty when the request can start; otherwise one sentence naming the field.
std::string checkExportRequest(const ExportRequest& request);

// "YYYY-MM-DD HH:MM:SS" of a DVR time (UTC as written).
std::string dvrTimeText(std::int64_t seconds);

}  // namespace vyx
