/*
 * Validates an export request without the DVR, returning the sentence for the first check that
 * fails, or an empty string when all pass: time range first, then channels, then the folder.
 */
#include "export/export_request.h"

#include <ctime>
#include <set>

#include "playback/wire_time.h"
#include "record/recording_files.h"

namespace vyx {

std::string dvrTimeText(std::int64_t seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // If the time cannot be broken down, the raw seconds are returned as digits.
  if (!gmtime_r(&t, &tm)) return std::to_string(seconds);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

std::string checkExportRequest(const ExportRequest& r) {
  if (!wire_time::fits(r.from)) return "From is outside the times the DVR can play (1970 to 2038).";
  if (!wire_time::fits(r.to)) return "To is outside the times the DVR can play (1970 to 2038).";
  if (r.from >= r.to) return "From (" + dvrTimeText(r.from) + ") is not before To (" + dvrTimeText(r.to) + ").";
  if (r.channels.empty()) return "No channel was chosen.";
  std::set<int> seen;
  for (int ch : r.channels) {
    // Messages count channels from 1: index 16 reads "Channel 17", and {2, 5, 2} fails on the
    // second 2 as "Channel 3 is named twice."
    if (ch < 0 || ch > 15) return "Channel " + std::to_string(ch + 1) + " does not exist: channels are 1 to 16.";
    if (!seen.insert(ch).second) return "Channel " + std::to_string(ch + 1) + " is named twice.";
  }
  const RecordingFiles::FolderCheck folder = RecordingFiles::checkFolder(r.folder);
  if (!folder.ok) return folder.message;
  return {};
}

}  // namespace vyx
