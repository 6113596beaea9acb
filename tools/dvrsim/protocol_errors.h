// Requests that deviate from the DVR protocol as the client must speak it,
// by kind, and the tally a simulator keeps of them. docs/dvrsim.md ("Strict
// and lenient") lists each kind, the rule it enforces and how a strict
// simulator refuses the request.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace vyx::dvrsim {

enum class ProtocolErrorKind {
  BadEnvelope,      // a control body without the 16-byte "VYXC" envelope, or its bytes 9 and 11 not 1 and 0
  EnvelopeLength,   // the length field differs from the body, or from the command's length at the version
  VersionByte,      // byte 10 is not the version the client read from the OPTIONS reply
  BeforeLogin,      // a control command other than ASK_LOGIN on a connection not logged in
  UnknownCode,      // a control code, play state or RTSP method the DVR does not know
  SearchChannel,    // ASK_SEARCHTRANSFER, ASK_STORLOGDATE or ASK_STORLOGINFO on a channel other than 0
  ZeroChannelMask,  // the new form of ASK_SEARCHTRANSFER with channel_mask 0 for anything but pause
  NotMidnight,      // a recorded-days month or time-line day that is not 00:00 UTC (of the 1st)
  PlayRange,        // a PLAY without the Range line its path needs
  BareLf,           // a request head whose lines end in a bare LF
  ChannelMismatch,  // a URL naming another channel than the connection's
};
inline constexpr std::size_t kProtocolErrorKinds = 11;

// "bad-envelope", "envelope-length", ...: the names of the logs and the docs.
const char* protocolErrorName(ProtocolErrorKind kind);

// One deviation of one request: its kind and what was wrong, in words.
struct ProtocolError {
  ProtocolErrorKind kind;
  std::string what;
};

// What a simulator counted: requests per kind and the request log lines of
// the requests that deviated, in order.
struct ProtocolErrors {
  std::array<int, kProtocolErrorKinds> counts{};
  std::vector<std::string> lines;

  int count(ProtocolErrorKind kind) const { return counts[static_cast<std::size_t>(kind)]; }
  int total() const;
  // "0", or the total with the kinds that occurred: "3 (not-midnight 2, bare-lf 1)".
  std::string summary() const;
};

}  // namespace vyx::dvrsim
