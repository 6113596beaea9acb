/*
 * Builds recording file names from a DVR address, channel and DVR time, puts a suffix before a
 * path's extension, and tests an output folder. safeAddress() feeds fileName(), withSuffix() works
 * on any path, and checkFolder() is the only function that touches the file system.
 */
#include "record/recording_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace vyx {
namespace {
constexpr std::size_t kMaxAddressChars = 100;
constexpr std::string_view kExtension = ".mp4";
constexpr std::int64_t kLastSecond = 253402300799;  // 9999-12-31 23:59:59

bool allowedInName(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Control bytes, DEL and space are refused; bytes of 0x80 and above pass unchanged.
  if (u < 0x20 || u == 0x7F || c == ' ') return false;
  return std::string_view("/\\:*?\"<>|").find(c) == std::string_view::npos;
}
}  // namespace

std::string RecordingFiles::safeAddress(std::string_view dvrAddress) {
  std::string out;
  // Only the first 100 characters are kept, and each refused one is replaced rather than dropped,
  // so the kept length never changes.
  for (char c : dvrAddress.substr(0, kMaxAddressChars)) out += allowedInName(c) ? c : '_';
  // An empty address gives "DVR", so a name never begins with "_CH".
  if (out.empty()) return "DVR";
  if (out[0] == '.') out[0] = '_';  // no hidden file, no "." or ".."
  return out;
}

std::optional<std::string> RecordingFiles::fileName(std::string_view dvrAddress, int channel,
                                                    std::int64_t dvrSeconds) {
  // Channel 0 is shown as "CH1": address "dvr1", channel 0 and 0 seconds give
  // "dvr1_CH1_19700101-000000.mp4".
  if (channel < 0 || channel > 15 || dvrSeconds < 0 || dvrSeconds > kLastSecond) return std::nullopt;
  const auto t = static_cast<std::time_t>(dvrSeconds);
  std::tm tm{};
  if (!gmtime_r(&t, &tm)) return std::nullopt;
  char stamp[32];
  // The stamp is 15 characters, well inside the 32-byte buffer, because the year is at most 9999.
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  return safeAddress(dvrAddress) + "_CH" + std::to_string(channel + 1) + "_" + stamp + std::string(kExtension);
}

std::string RecordingFiles::withSuffix(const std::string& path, std::string_view suffix) {
  const std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  // A dot that appears only in a folder name does not count: "/r/a.b/rec" gives
  // "/r/a.b/rec-partial", while "/r/a.mp4" gives "/r/a-partial.mp4".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = path.size();
  return path.substr(0, dot) + "-" + std::string(suffix) + path.substr(dot);
}

RecordingFiles::FolderCheck RecordingFiles::checkFolder(const std::string& folder) {
  const std::string shown = "\"" + folder + "\"";
  if (folder.empty()) return {false, "No folder was given."};
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    if (errno == ENOENT) return {false, "The folder " + shown + " does not exist."};
    return {false, "The folder " + shown + " cannot be opened: " + std::strerror(errno) + "."};
  }
  if (!S_ISDIR(st.st_mode)) return {false, shown + " is not a folder."};
  // Creating a file is the only test that holds for every user (root
  // included), file system and mount option.
  std::string probe = folder + "/.vyx-write-test-XXXXXX";
  // mkstemp() fills the X's with a name no existing file has, so the probe never touches another
  // file; it is closed and removed at once.
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return {false, "The folder " + shown + " cannot be written: " + std::strerror(errno) + "."};
  ::close(fd);
  ::unlink(probe.c_str());
  return {true, {}};
}

}  // namespace vyx
