// What the simulator received and sent, for tests and benchmarks: the list
// of received requests (also written to the request log file), the protocol
// errors among them, keep-alives and PTZ commands per channel, and video
// frames sent per channel (also written to the frame log file).
// docs/dvrsim.md gives the file formats.
//
// Thread-safe: connection threads add, test threads read snapshots; one
// mutex guards every list and both files.
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "protocol_errors.h"

namespace vyx::dvrsim {

// One unit the DVR received on a connection: an RTSP request, or an
// interleaved frame ("$") sent by the client.
struct ReceivedRequest {
  std::int64_t monoUs = 0;  // CLOCK_MONOTONIC µs when it was parsed
  int connection = 0;       // 1, 2, ... in accept order
  int channel = -1;         // the connection's channel; -1 before its DESCRIBE
  std::string method;       // "OPTIONS", "GET_PARAMETER", ...; "$" for an interleaved frame
  std::string url;
  std::int64_t cseq = -1;          // -1 without a CSeq line
  std::string head;                // the request head as received, up to its empty line
  std::vector<std::uint8_t> body;  // the body; the payload of an interleaved frame (unmasked)
  int interleavedChannel = -1;     // channel byte of an interleaved frame
  // VYXC envelope of a GET_PARAMETER body, when it has one.
  bool vyxc = false;
  int code = -1;
  std::uint32_t length = 0;
  int version = -1;
  std::int32_t session = 0;
  std::string fields;  // decoded fields as written to the log (passwords masked)
  // Bytes of the body hidden in the log file (the password of ASK_LOGIN).
  std::size_t maskOffset = 0, maskLength = 0;
  // The rules of the protocol the request broke (named in its log line before the fields).
  std::vector<ProtocolError> protocolErrors;

  bool breaks(ProtocolErrorKind kind) const {
    for (const auto& e : protocolErrors)
      if (e.kind == kind) return true;
    return false;
  }
};

enum class KeepAliveKind {
  Vyxc,               // ASK_KEEPALIVE
  EmptyRtcp,          // the four bytes 24 01 00 04
  Rtcp,               // any other RTCP frame from the client (receiver reports)
  PlainGetParameter,  // GET_PARAMETER without body
};

struct KeepAliveRecord {
  std::int64_t monoUs = 0;
  int connection = 0;
  int channel = -1;
  KeepAliveKind kind = KeepAliveKind::Vyxc;
};

struct PtzRecord {
  std::int64_t monoUs = 0;
  int connection = 0;
  int channel = -1;
  int cmd = 0;
  int preset = 0;
};

class Journal {
 public:
  // Opens (truncates) the log files that are named; "" writes none.
  Journal(const std::string& requestLogFile, const std::string& frameLogFile);
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // "" or why a log file could not be opened.
  const std::string& error() const { return error_; }

  void addRequest(ReceivedRequest r);
  void addKeepAlive(const KeepAliveRecord& k);
  void addPtz(const PtzRecord& p);
  void frameSent(int connection, int channel, int frameIndex, std::uint32_t rtpTimestamp, std::size_t bytes,
                 std::int64_t monoUs);

  std::vector<ReceivedRequest> requests() const;
  std::vector<KeepAliveRecord> keepAlives(int channel) const;  // -1: all channels
  std::vector<PtzRecord> ptzCommands() const;
  std::uint64_t framesSent(int channel) const;
  // The protocol errors counted so far; take...() also forgets them.
  ProtocolErrors protocolErrors() const;
  ProtocolErrors takeProtocolErrors();

  // Waits until pred holds for some received request or the time is up.
  bool waitForRequest(const std::function<bool(const ReceivedRequest&)>& pred,
                      std::chrono::milliseconds timeout) const;
  // Waits until framesSent(channel) reaches n or the time is up.
  bool waitForFrames(int channel, std::uint64_t n, std::chrono::milliseconds timeout) const;

  // The log line of a request, as written to the request log file.
  static std::string formatLine(const ReceivedRequest& r);

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  // Guarded by mutex_:
  std::FILE* requestLog_ = nullptr;
  std::FILE* frameLog_ = nullptr;
  std::vector<ReceivedRequest> requests_;
  std::vector<KeepAliveRecord> keepAlives_;
  std::vector<PtzRecord> ptz_;
  std::array<std::uint64_t, 16> frames_{};
  ProtocolErrors protocolErrors_;
  std::string error_;  // written by the constructor only
};

}  // namespace vyx::dvrsim
