/*
 * Turns a finished run into its report. makeChannelReport copies a channel's media counters, the
 * pane's summary, the DVR time and the keep-alive count into a ChannelReport, whose fps and
 * pipelineMs derive rates from that summary. ProbeReport renders the result either as an aligned
 * text table for people or as one JSON object for scripts. Both forms go through formatDvrTime,
 * which reads DVR seconds as UTC, and JSON puts free text through jsonString. Playback runs take
 * their own branch: text() returns early with the playback table, and json() appends a "playback"
 * object after the channels array.
 */
#include "probe_report.h"

#include <cstdio>
#include <ctime>
#include <sstream>

#include "playback/play_state.h"
#include "probe_exit.h"

namespace vyx::probe {
namespace {

// Relaxed loads: each counter is read on its own, with no ordering against the others, so a set of
// counters read together is not one consistent moment.
std::uint64_t load(const ChannelStats::Counter& c) {
  return c.load(std::memory_order_relaxed);
}

// The precision comes from `decimals`, so fixed(12.345, 1) gives "12.3". Output longer than the
// 32-byte buffer is cut short by snprintf.
std::string fixed(double v, int decimals) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

}  // namespace

// There are pictures − 1 intervals between the first and last labelled picture, and span is in
// microseconds. For example, 31 pictures over 1,000,000 µs gives 30 × 1e6 / 1e6 = 30.0. Fewer than
// two pictures, or a span that is not positive, gives 0 instead of dividing by zero.
double ChannelReport::fps() const {
  const std::int64_t span = view.lastLabelledUs - view.firstLabelledUs;
  if (view.pictures < 2 || span <= 0) return 0;
  return static_cast<double>(view.pictures - 1) * 1e6 / static_cast<double>(span);
}

// This is the mean of the summed microseconds, converted to milliseconds: 150,000 µs over 10
// pictures is 15 ms. No pictures gives 0.
double ChannelReport::pipelineMs() const {
  if (view.pictures == 0) return 0;
  return static_cast<double>(view.pipelineUsSum) / static_cast<double>(view.pictures) / 1000.0;
}

// bufferDrops folds the stream buffer's three drop counters into one. The snapshot, playbackTime,
// health and dvrStatus fields stay at their defaults for the caller to fill; runPlayback, for
// example, sets playbackTime afterwards.
ChannelReport makeChannelReport(int channel, const ChannelStats& s, const ViewSummary& view,
                                std::int32_t dvrTime, std::uint64_t keepAlivesSent) {
  ChannelReport r;
  r.channel = channel;
  r.framesAssembled = load(s.frames_assembled);
  r.networkDrops = load(s.network_drops);
  r.syncDrops = load(s.sync_drops);
  r.bufferDrops = load(s.overflow_drops) + load(s.keyframe_wait_drops) + load(s.oversize_reads);
  r.framesDecoded = load(s.frames_decoded);
  r.decoderErrors = load(s.decoder_errors);
  r.picturesConverted = load(s.pictures_converted);
  r.picturesRendered = load(s.pictures_rendered);
  r.view = view;
  r.dvrTime = dvrTime;
  r.keepAlivesSent = keepAlivesSent;
  return r;
}

// Only the pictures that reached the panes count here, summed over every reported channel.
// Together with the session end, the connected flag and the mode, they decide the exit status.
int ProbeReport::exitCode() const {
  std::uint64_t pictures = 0;
  for (const ChannelReport& c : channels) pictures += c.view.pictures;
  return probeExitCode(end, connected, playbackMode, pictures);
}

// A time of 0 means "none heard", and a gmtime_r failure is treated the same way. Four-digit years
// give the fixed 19-character layout that callers slice: substr(0, 7) is the month, substr(0, 10)
// the day and substr(11) the clock. For example, 86400 becomes "1970-01-02 00:00:00".
std::string formatDvrTime(std::int64_t seconds) {
  if (seconds == 0) return "-";
  const std::time_t t = seconds;
  std::tm tm{};
  if (!gmtime_r(&t, &tm)) return "-";
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

namespace {

// Bit b stands for day b + 1, so mask 0b101 gives "1 3". Only bits 0 to 30 are read, and an empty
// result prints "none".
std::string dayList(std::uint32_t mask) {
  std::string out;
  for (int b = 0; b < 31; ++b)
    if (mask & (1u << b)) out += (out.empty() ? "" : " ") + std::to_string(b + 1);
  return out.empty() ? "none" : out;
}

// "HH:MM:SS.ff" of a recorded position (second * fps + frame); "-" for none.
std::string formatPosition(std::int64_t pos, int fps) {
  // A position is second × fps + frame. At fps 30, position 3001 is second 100, frame 1, which
  // prints as "00:01:40.01". A negative position, such as a sample's default picture of -1, or a
  // non-positive fps gives "-".
  if (pos < 0 || fps <= 0) return "-";
  char frame[16];
  std::snprintf(frame, sizeof frame, ".%02d", static_cast<int>(pos % fps));
  return formatDvrTime(pos / fps).substr(11) + frame;
}

// A step's code by its text, or by what it does (steps have no text of their own).
std::string playText(int code) {
  if (code == play::kStepForward) return "one frame forward";
  if (code == play::kStepBackward) return "one frame backward";
  const std::string_view t = play::text(code);
  return t.empty() ? std::to_string(code) : std::string(t);
}

// Each section appears only when its time was asked (non-zero). A daylight-saving answer of 0 .. 0
// means the day has no window, which is a different case from no answer at all.
std::string playbackText(const ProbeReport& r) {
  const PlaybackReport& p = r.playback;
  std::ostringstream o;
  if (p.monthStart)
    o << "recorded days of " << formatDvrTime(p.monthStart).substr(0, 7) << ": "
      << (p.dayMaskAnswered ? dayList(p.dayMask) : "no answer") << '\n';
  if (p.dayStart) {
    o << "daylight saving of " << formatDvrTime(p.dayStart).substr(0, 10) << ": ";
    if (!p.timeLineAnswered)
      o << "no answer\n";
    else if (p.dlsBegin == 0 && p.dlsEnd == 0)
      o << "none\n";
    else
      o << formatDvrTime(p.dlsBegin) << " .. " << formatDvrTime(p.dlsEnd) << '\n';
  }
  if (p.at) {
    o << "go to " << formatDvrTime(p.at) << " (sent " << formatDvrTime(p.sent) << ")\n";
    for (const PlaybackStep& s : p.steps)
      o << "  " << fixed(s.t, 1) << " s  " << s.step << " -> " << (s.code ? playText(s.code) : "ignored") << '\n';
  }
  o << "play state: " << p.playStateText << ", shown time " << formatDvrTime(p.shownTime) << '\n';
  char line[256];
  // These column widths must match the per-channel row format below, or the header and the rows
  // drift apart.
  std::snprintf(line, sizeof line, "%-4s %-6s %9s %7s %9s %-19s %4s %7s %s\n", "ch", "label", "converted", "drawn",
                "size", "playback time (UTC)", "keep", "drops", "pictures recorded at");
  o << line;
  for (const ChannelReport& c : r.channels) {
    char label[16], size[32];
    std::snprintf(label, sizeof label, "CH-%d", c.channel + 1);
    std::snprintf(size, sizeof size, "%dx%d", c.view.width, c.view.height);
    // A recordedRead of 0 means no picture carried a recorded position, so the column shows "-"
    // rather than two positions.
    const std::string recorded = c.view.recordedRead == 0 ? std::string("-")
                                                           : formatPosition(c.view.firstRecorded, p.fps) + " .. " +
                                                                 formatPosition(c.view.lastRecorded, p.fps);
    // The drops column adds network drops, buffer drops and decoder errors; sync drops are left
    // out of it.
    std::snprintf(line, sizeof line, "%-4d %-6s %9llu %7llu %9s %-19s %4llu %7llu %s\n", c.channel, label,
                  static_cast<unsigned long long>(c.picturesConverted),
                  static_cast<unsigned long long>(c.picturesRendered), size,
                  formatDvrTime(c.playbackTime).c_str(), static_cast<unsigned long long>(c.keepAlivesSent),
                  static_cast<unsigned long long>(c.networkDrops + c.bufferDrops + c.decoderErrors),
                  recorded.c_str());
    o << line;
    if (!c.snapshot.empty()) o << "     snapshot " << c.snapshot << '\n';
    if (c.view.notice != ChannelNotice::None) o << "     pane: " << channelNoticeText(c.view.notice) << '\n';
  }
  return o.str();
}

const char* jsonBool(bool b) { return b ? "true" : "false"; }

// The DVR's flags of a channel; hdd_space null when no reply carried it.
std::string statusJson(const ChannelStatus& s) {
  std::ostringstream o;
  o << "{\"known\":" << jsonBool(s.known) << ",\"recording\":" << jsonBool(s.recording)
    << ",\"motion\":" << jsonBool(s.motion) << ",\"alarm\":" << jsonBool(s.alarm)
    << ",\"video_loss\":" << jsonBool(s.videoLoss) << ",\"hdd_space\":";
  if (s.hddSpaceKnown)
    o << s.hddSpace;
  else
    o << "null";
  o << '}';
  return o.str();
}

// The output starts with a comma because json() appends it directly after the channels array
// inside the outer object. Times appear both as raw seconds and as formatted text. recorded_days
// is written even when day_mask_answered is false; a mask of 0 then reads "none".
std::string playbackJson(const PlaybackReport& p) {
  std::ostringstream o;
  o << ",\"playback\":{\"month\":" << p.monthStart << ",\"day_mask_answered\":" << (p.dayMaskAnswered ? "true" : "false")
    << ",\"day_mask\":" << p.dayMask << ",\"recorded_days\":" << jsonString(dayList(p.dayMask))
    << ",\"day\":" << p.dayStart << ",\"time_line_answered\":" << (p.timeLineAnswered ? "true" : "false")
    << ",\"dls_begin\":" << p.dlsBegin << ",\"dls_end\":" << p.dlsEnd << ",\"at\":" << p.at
    << ",\"sent\":" << p.sent << ",\"fps\":" << p.fps << ",\"play_state\":" << p.playState
    << ",\"play_state_text\":" << jsonString(p.playStateText) << ",\"shown_time_s\":" << p.shownTime
    << ",\"shown_time\":" << jsonString(formatDvrTime(p.shownTime)) << ",\"steps\":[";
  for (std::size_t i = 0; i < p.steps.size(); ++i)
    o << (i ? "," : "") << "{\"step\":" << jsonString(p.steps[i].step) << ",\"t\":" << fixed(p.steps[i].t, 3)
      << ",\"code\":" << p.steps[i].code << '}';
  o << "],\"samples\":[";
  for (std::size_t i = 0; i < p.samples.size(); ++i)
    o << (i ? "," : "") << "{\"t\":" << fixed(p.samples[i].t, 3) << ",\"shown\":" << p.samples[i].shown
      << ",\"code\":" << p.samples[i].code << ",\"picture\":" << p.samples[i].picture << '}';
  o << "]}";
  return o.str();
}

}  // namespace

// The first line always gives the connection state and channel count; the device type is added
// only once connected, since login holds nothing before that. Playback runs return right after
// their own table, so the live columns (fps, pattern, frames) never appear for them.
std::string ProbeReport::text() const {
  std::ostringstream o;
  o << "vyx-probe " << host << ':' << port << " user " << user << ": "
    << (connected ? "connected" : "not connected") << ", " << channels.size() << " channel(s)";
  if (connected) o << ", device type " << login.device_type;
  o << ", " << fixed(seconds, 1) << " s" << (playbackMode ? ", playback" : "") << '\n';
  if (playbackMode) {
    o << playbackText(*this) << "status: " << status << '\n';
    return o.str();
  }
  if (!channels.empty()) {
    char line[256];
    std::snprintf(line, sizeof line, "%-4s %-6s %9s %7s %9s %6s %-19s %4s %7s %-7s %s\n", "ch", "label",
                  "converted", "shown", "size", "fps", "dvr time (UTC)", "keep", "drops", "pattern",
                  "frames");
    o << line;
  }
  for (const ChannelReport& c : channels) {
    const ViewSummary& v = c.view;
    char label[16], size[32], pattern[24], frames[96];
    std::snprintf(label, sizeof label, "CH-%d", c.channel + 1);
    std::snprintf(size, sizeof size, "%dx%d", v.width, v.height);
    // The pattern column shows "-" when no test-pattern code was read, "ch N" when every readable
    // code named a single channel, and "MIXED" as soon as any picture showed another channel.
    if (v.patternRead == 0)
      std::snprintf(pattern, sizeof pattern, "-");
    else if (v.otherChannel == 0)
      std::snprintf(pattern, sizeof pattern, "ch %d", v.channelRead);
    else
      std::snprintf(pattern, sizeof pattern, "MIXED");
    if (v.patternRead == 0)
      std::snprintf(frames, sizeof frames, "-");
    else
      std::snprintf(frames, sizeof frames, "%d..%d, %llu missing, %llu out of order", v.firstFrame,
                    v.lastFrame, static_cast<unsigned long long>(v.framesMissing),
                    static_cast<unsigned long long>(v.outOfOrder));
    char line[320];
    std::snprintf(line, sizeof line, "%-4d %-6s %9llu %7llu %9s %6s %-19s %4llu %7llu %-7s %s\n", c.channel,
                  label, static_cast<unsigned long long>(c.picturesConverted),
                  static_cast<unsigned long long>(v.pictures), size, fixed(c.fps(), 1).c_str(),
                  formatDvrTime(c.dvrTime).c_str(), static_cast<unsigned long long>(c.keepAlivesSent),
                  static_cast<unsigned long long>(c.networkDrops + c.bufferDrops + c.decoderErrors), pattern,
                  frames);
    o << line;
    if (v.unreadable) o << "     " << v.unreadable << " picture(s) without a readable code strip\n";
    if (!c.snapshot.empty()) o << "     snapshot " << c.snapshot << '\n';
    if (v.notice != ChannelNotice::None) o << "     pane: " << channelNoticeText(v.notice) << '\n';
  }
  o << "status: " << status << '\n';
  return o.str();
}

// The whole report is one object on one line, closed by a newline. exit_code is recomputed here,
// so the JSON and the process status agree.
std::string ProbeReport::json() const {
  std::ostringstream o;
  o << "{\"host\":" << jsonString(host) << ",\"port\":" << port << ",\"user\":" << jsonString(user)
    << ",\"connected\":" << (connected ? "true" : "false") << ",\"status\":" << jsonString(status)
    << ",\"end\":{\"reason\":\"" << endReasonName(end.reason) << "\",\"login_result\":" << end.loginResult
    << "},\"exit_code\":" << exitCode()
    << ",\"seconds\":" << fixed(seconds, 3) << ",\"keepalive_longest_interval_ms\":" << fixed(keepAliveLongestMs, 1) << ",\"login\":{\"device_type\":" << login.device_type
    << ",\"oem_type\":" << login.oem_type << ",\"max_channel\":" << login.max_channel
    << ",\"user_rights\":" << login.user_rights << ",\"web_port\":" << login.web_port << "},\"channels\":[";
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const ChannelReport& c = channels[i];
    const ViewSummary& v = c.view;
    // The channel field is 0-based, while the label is 1-based, as in the text table: channel 0 is
    // labelled "CH-1".
    o << (i ? "," : "") << "{\"channel\":" << c.channel << ",\"label\":\"CH-" << c.channel + 1 << '"'
      << ",\"frames_assembled\":" << c.framesAssembled << ",\"network_drops\":" << c.networkDrops
      << ",\"sync_drops\":" << c.syncDrops
      << ",\"buffer_drops\":" << c.bufferDrops << ",\"frames_decoded\":" << c.framesDecoded
      << ",\"decoder_errors\":" << c.decoderErrors << ",\"pictures_converted\":" << c.picturesConverted
      << ",\"pictures_rendered\":" << c.picturesRendered << ",\"pictures_shown\":" << v.pictures
      << ",\"width\":" << v.width << ",\"height\":" << v.height << ",\"fps\":" << fixed(c.fps(), 2)
      << ",\"pipeline_ms\":" << fixed(c.pipelineMs(), 2)
      << ",\"latency_ms_p50\":" << fixed(c.health.latencyP50Ms, 2)
      << ",\"latency_ms_p99\":" << fixed(c.health.latencyP99Ms, 2)
      << ",\"fps_shown\":" << fixed(c.health.shownPerSecond, 2) << ",\"kbps\":" << fixed(c.health.kbps, 1)
      << ",\"status\":" << statusJson(c.dvrStatus)
      << ",\"dvr_time\":" << jsonString(formatDvrTime(c.dvrTime)) << ",\"dvr_time_s\":" << c.dvrTime
      << ",\"keepalives_sent\":" << c.keepAlivesSent << ",\"playback_time_s\":" << c.playbackTime
      << ",\"playback_time\":" << jsonString(formatDvrTime(c.playbackTime))
      << ",\"recorded_read\":" << v.recordedRead << ",\"first_recorded\":" << v.firstRecorded
      << ",\"last_recorded\":" << v.lastRecorded
      << ",\"pattern\":{\"read\":" << v.patternRead
      << ",\"channel\":" << v.channelRead << ",\"other_channel\":" << v.otherChannel
      << ",\"unreadable\":" << v.unreadable << ",\"colour_channel\":" << v.colourChannel
      << ",\"first_frame\":" << v.firstFrame << ",\"last_frame\":" << v.lastFrame
      << ",\"frames_missing\":" << v.framesMissing << ",\"out_of_order\":" << v.outOfOrder
      << "},\"notice\":" << jsonString(channelNoticeText(v.notice))
      << ",\"snapshot\":" << jsonString(c.snapshot) << '}';
  }
  o << ']';
  // The playback block goes inside the outer object, after "channels", and only for playback runs.
  if (playbackMode) o << playbackJson(playback);
  o << "}\n";
  return o.str();
}

}  // namespace vyx::probe
