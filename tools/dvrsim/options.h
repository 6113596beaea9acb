// Settings of one simulated DVR, and the command-line parser of vyx-dvrsim.
// Every option is documented in docs/dvrsim.md. A DvrSimOptions value is
// copied into the simulator when it is built and read-only afterwards.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "status_script.h"

namespace vyx::dvrsim {

// Misbehaviours the simulator can be asked for. Each one is bounded: it
// fires `count` times in a simulator's life, and the window kinds last
// `forMs` each time. See docs/dvrsim.md for what each does and when it starts.
enum class FaultKind {
  ResetMidFrame,      // reset the connection in the middle of a video frame
  StopAfterLogin,     // after REPLY_LOGIN: no replies, no media for forMs
  Garbage,            // garbage bytes between video frames for forMs
  SplitReplies,       // replies written in many small writes for forMs
  DescribeNoBody,     // a DESCRIBE reply without Content-Length and body
  HugeContentLength,  // a reply announcing a huge Content-Length
  SeqGap,             // one RTP packet of a frame left out (gap in sequence numbers)
  FuaNoEnd,           // an FU-A unit without its end fragment (no sequence gap)
  SlowReader,         // after REPLY_LOGIN: the connection is not read for forMs
  RefuseLogin,        // an ASK_LOGIN answered with result -3 (wrong password)
  NoReply,            // a request (of `method`) neither answered nor acted on, ever
  LateReply,          // a reply (to `method`) written forMs late; the connection waits meanwhile
};

const char* faultName(FaultKind kind);

struct FaultSpec {
  FaultKind kind = FaultKind::Garbage;
  int channel = -1;    // only connections of this channel; -1 any
  int afterMs = 0;     // delay from the fault's reference moment
  int forMs = 2000;    // length of a window fault
  int count = 1;       // times the fault fires in total
  std::string method;  // for SplitReplies, HugeContentLength, NoReply and LateReply: only replies to
                       // this method ("" any / DESCRIBE for HugeContentLength)
};

// --stream-file: an H.264 file a channel streams instead of the test pattern.
struct StreamFile {
  int channel = -1;  // 0..15; -1 every channel without a file of its own
  std::string path;
};

// Recorded time of some channels: seconds since 1970 of the DVR's wall
// clock, begin included, end excluded.
struct RecordingSpan {
  std::int64_t begin = 0;
  std::int64_t end = 0;
  std::uint16_t channelMask = 0xffff;  // bit n: channel n holds this recording
};

struct User {
  std::string id;
  std::string password;
};

struct DvrSimOptions {
  std::string bindAddress = "127.0.0.1";
  int port = 5445;    // 0 picks a free port
  bool open = false;  // stream after PLAY without login (standard RTSP clients)

  // REPLY_LOGIN fields and the protocol version of the OPTIONS reply.
  int maxChannel = 16;  // 1..16
  int deviceType = 100;
  int oemType = 1;
  int userRights = 1;
  int webPort = 80;
  int protocolVersion = 8;  // "User-Agent: VYXC-%03d"
  std::vector<User> users = {{"admin", "1111"}};
  std::optional<int> forcedLoginResult;  // result byte of every REPLY_LOGIN, e.g. -4

  // RTSP replies.
  bool announceGetParameter = true;  // GET_PARAMETER in the OPTIONS reply's Public line
  bool userAgentFirst = false;       // the User-Agent line before the Public line
  bool audio = false;                // DESCRIBE offers an audio stream too (PCMU on interleaved 2-3)

  // Keep-alive.
  int keepAliveTimeoutMs = 0;     // close a connection that hears no keep-alive this long; 0 off
  int keepAliveReplyLength = 36;  // envelope length of REPLY_KEEPALIVE: 32, 36 or 40

  // Video.
  int width = 704;
  int height = 480;
  int fps = 30;
  int clipSeconds = 4;
  int mtu = 1400;                       // largest RTP payload; larger NAL units go as FU-A
  bool stapA = false;                   // SPS and PPS in one STAP-A packet instead of two single NAL packets
  std::string cacheDir;                 // "" = $XDG_CACHE_HOME/vyx-dvrsim or ~/.cache/vyx-dvrsim
  std::vector<StreamFile> streamFiles;  // camera-like streams, looped (file_clip.h)

  // Clock carried by the RTCP sender reports: seconds since 1970 at start; unset = now.
  std::optional<std::int64_t> dvrClock;

  // Recordings, played on the "Playback" path (docs/dvrsim.md). Whole days
  // (00:00 of each, UTC seconds) recorded on every channel; unset = the DVR
  // clock's day at start and the two days before it.
  std::optional<std::vector<std::int64_t>> recordedDays;
  std::vector<RecordingSpan> recordings;  // further recorded spans
  // Daylight-saving window (dls_begin, dls_end of REPLY_STORLOGINFO for the
  // days it touches); 0, 0 = none.
  std::int64_t dlsBegin = 0;
  std::int64_t dlsEnd = 0;

  // Motion events ("VYXV") on running connections.
  std::optional<std::uint16_t> motionMask;
  int motionPeriodMs = 1000;

  // The status each channel reports over time (status_script.h); times from
  // the simulator's start, starting over every statusLoopMs (0: no loop).
  std::vector<StatusEntry> status;
  int statusLoopMs = 0;

  // Strict: a request that deviates from the protocol is counted, logged and
  // refused as a DVR refuses it. Lenient (--lenient): counted and logged, but
  // obeyed. See docs/dvrsim.md, "Strict and lenient".
  bool strict = true;
  // Called by DvrSim::stop() with a report of the protocol errors counted and
  // not taken (DvrSim::takeProtocolErrors): test fixtures fail the test there.
  std::function<void(const std::string& report)> onProtocolErrors;

  // Logs.
  std::string requestLogFile;  // one line per received request
  std::string frameLogFile;    // one line per video frame sent

  std::vector<FaultSpec> faults;
  int slowReaderRcvBuf = 4096;  // SO_RCVBUF of connections when a slow-reader fault is set
};

struct ParsedCommandLine {
  DvrSimOptions options;
  bool help = false;
  bool verbose = false;  // diagnostics to standard error
  std::string error;     // non-empty when the command line is wrong
};

// Parses vyx-dvrsim's arguments ("--name value" or "--name=value").
ParsedCommandLine parseCommandLine(int argc, const char* const* argv);

// Parses "YYYY-MM-DD" (a day, UTC) into the seconds of its 00:00.
std::optional<std::int64_t> parseDay(const std::string& text);
// Parses a time as --clock takes it: seconds since 1970 or YYYY-MM-DD[T ]HH:MM:SS (UTC).
std::optional<std::int64_t> parseTime(const std::string& text);
// Parses a --recording span "FROM/TO[@MASK]" (FROM before TO, MASK a 16-bit channel mask).
std::optional<RecordingSpan> parseRecordingSpan(const std::string& text, std::string* error);

// Parses a fault as given to --fault: "KIND[:key=value,...]".
std::optional<FaultSpec> parseFault(const std::string& text, std::string* error);

// Parses a file as given to --stream-file: "[CHANNEL=]PATH", channel 1..16.
std::optional<StreamFile> parseStreamFile(const std::string& text, std::string* error);

// The text of --help.
const char* usageText();

}  // namespace vyx::dvrsim
