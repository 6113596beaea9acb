/*
 * Turns --status text into StatusEntry values and answers which status applies to a channel at a
 * monotonic time. The constructor sorts entries by atMs with a stable sort. The scan in
 * atScriptMs() can therefore stop at the first later entry, and among entries of one time the last
 * one given wins. Queries convert µs to script milliseconds since the origin passed to start(),
 * wrapping by loopMs when it is positive. parseStatusEntry() handles one entry, and
 * readStatusFile() applies it to each non-blank, non-comment line.
 */
#include "status_script.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace vyx::dvrsim {
namespace {

// Base 0 lets strtoll accept decimal, 0x hex or leading-0 octal. The whole string must be consumed
// and the value must lie in [lo, hi]; otherwise it returns false and leaves *out untouched. For
// example, "0x10" gives 16, while "12a" and "-1" with lo 0 fail.
bool parseNumber(const std::string& s, long long lo, long long hi, long long* out) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

}  // namespace

StatusScript::StatusScript(std::vector<StatusEntry> entries, std::int64_t loopMs)
    : entries_(std::move(entries)), loopMs_(loopMs) {
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const StatusEntry& a, const StatusEntry& b) { return a.atMs < b.atMs; });
  // True as soon as any entry names motion, whichever channel it targets.
  for (const auto& e : entries_) scriptsMotion_ = scriptsMotion_ || e.motion.has_value();
}

std::int64_t StatusScript::scriptMs(std::int64_t monoUs) const {
  // Example: loopMs 5000 and 12345 ms after the origin give 2345. Times before the origin give
  // negative ms, even with a loop, because % keeps the sign. Every entry has atMs >= 0, so these
  // times match nothing and yield the defaults.
  const std::int64_t ms = (monoUs - originUs_) / 1000;
  return loopMs_ > 0 ? ms % loopMs_ : ms;
}

ChannelStatus StatusScript::atScriptMs(int channel, std::int64_t ms) const {
  ChannelStatus s;
  if (channel < 0) return s;
  for (const auto& e : entries_) {
    // Each applicable entry overwrites only the fields it names, so every field ends with its
    // latest value at or before ms.
    if (e.atMs > ms) break;
    // Entries with channel -1 apply to every channel.
    if (e.channel >= 0 && e.channel != channel) continue;
    if (e.record) s.record = *e.record;
    if (e.motion) s.motion = *e.motion;
    if (e.alarm) s.alarm = *e.alarm;
    if (e.videoLoss) s.videoLoss = *e.videoLoss;
    if (e.hdd) s.hdd = *e.hdd;
  }
  return s;
}

ChannelStatus StatusScript::at(int channel, std::int64_t monoUs) const {
  return atScriptMs(channel, scriptMs(monoUs));
}

std::uint16_t StatusScript::motionMask(std::int64_t monoUs) const {
  const std::int64_t ms = scriptMs(monoUs);
  std::uint16_t mask = 0;
  // Only channels 0..15 fit the 16-bit mask, and each bit costs a full rescan of the entries.
  for (int ch = 0; ch < 16; ++ch)
    if (atScriptMs(ch, ms).motion != 0) mask = static_cast<std::uint16_t>(mask | (1u << ch));
  return mask;
}

std::optional<StatusEntry> parseStatusEntry(const std::string& text, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<StatusEntry> {
    if (error) *error = "--status " + text + ": " + why;
    return std::nullopt;
  };
  StatusEntry e;
  const std::size_t colon = text.find(':');
  long long v = 0;
  // The time must be a whole number in 0..2^40 before the first colon.
  if (colon == std::string::npos || !parseNumber(text.substr(0, colon), 0, 1LL << 40, &v))
    return fail("expected AT_MS:key=value,...");
  e.atMs = v;
  bool any = false;
  // The test pos <= size still visits the empty item after a trailing comma or a bare colon, so
  // "100:" and "100:motion=1," fail for lacking '='.
  for (std::size_t pos = colon + 1; pos <= text.size();) {
    std::size_t end = text.find(',', pos);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(pos, end - pos);
    pos = end + 1;
    const std::size_t eq = item.find('=');
    if (eq == std::string::npos) return fail("expected key=value, got \"" + item + "\"");
    const std::string key = item.substr(0, eq), value = item.substr(eq + 1);
    // Ranges: ch 0..15, video_loss 0..1, hdd up to 2^32-1, and every other name 0..255. The range
    // is checked before the key is recognised, so an unknown key with an out-of-range value
    // reports a bad value. A repeated key keeps its last value.
    const long long hi = key == "ch" ? 15 : key == "video_loss" ? 1 : key == "hdd" ? 0xffffffffLL : 255;
    if (!parseNumber(value, 0, hi, &v)) return fail("bad value for " + key);
    if (key == "ch") {
      e.channel = static_cast<int>(v);
      // ch alone sets no status, so "0:ch=3" is rejected below.
      continue;
    }
    if (key == "record")
      e.record = static_cast<int>(v);
    else if (key == "motion")
      e.motion = static_cast<int>(v);
    else if (key == "alarm")
      e.alarm = static_cast<int>(v);
    else if (key == "video_loss")
      e.videoLoss = v != 0;
    else if (key == "hdd")
      e.hdd = static_cast<std::uint32_t>(v);
    else
      return fail("unknown key \"" + key + "\"");
    any = true;
  }
  if (!any) return fail("names no status (record, motion, alarm, video_loss, hdd)");
  return e;
}

std::optional<std::vector<StatusEntry>> readStatusFile(const std::string& path, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    if (error) *error = "--status-file: cannot read " + path;
    return std::nullopt;
  }
  std::vector<StatusEntry> entries;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    // Trimming spaces, tabs and CR lets files with CRLF line ends parse.
    const std::size_t a = line.find_first_not_of(" \t\r");
    if (a == std::string::npos || line[a] == '#') continue;
    const std::size_t b = line.find_last_not_of(" \t\r");
    auto e = parseStatusEntry(line.substr(a, b - a + 1), error);
    if (!e) {
      // Prefixes the path and 1-based line number to the message parseStatusEntry wrote. The first
      // bad line aborts the whole read.
      if (error) *error = path + ":" + std::to_string(n) + ": " + *error;
      return std::nullopt;
    }
    entries.push_back(*e);
  }
  return entries;
}

}  // namespace vyx::dvrsim
