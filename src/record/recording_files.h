// Names and folders of recordings, before anything is written:
//  - fileName(): "<DVR address>_CH<n>_<YYYYMMDD-HHMMSS>.mp4", channel
//    numbered from 1 as the panes are, the time the DVR time (seconds since
//    1970, shown as UTC like every DVR time). Characters a file name must
//    not hold on Linux, Windows or macOS (/ \ : * ? " < > | and control
//    characters) become '_', and so do spaces and a leading dot, so an IPv6
//    address or "host/path" stays one plain name.
//  - withSuffix(): the same name with "-<suffix>" before ".mp4" (the
//    "-partial" of a cancelled or failed file, "-2" for a name taken).
//  - checkFolder(): the folder exists, is a folder, and a file can be
//    created in it; otherwise a message that names the problem.
// Pure apart from checkFolder(), which creates and removes one temporary
// file. Any thread.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vyx {

class RecordingFiles {
 public:
  // No value for a channel outside 0..15 or a time outside 1970..9999.
  static std::optional<std::string> fileName(std::string_view dvrAddress, int channel, std::int64_t dvrSeconds);
  static std::string withSuffix(const std::string& path, std::string_view suffix);
  // The address as it may stand in a file name.
  static std::string safeAddress(std::string_view dvrAddress);

  struct FolderCheck {
    bool ok = false;
    std::string message;  // empty when ok
  };
  static FolderCheck checkFolder(const std::string& folder);
};

}  // namespace vyx
