/*
 * Gives each protocol error kind its log name and turns a tally of counts per kind into a total
 * and a one-line summary.
 */
#include "protocol_errors.h"

namespace vyx::dvrsim {

const char* protocolErrorName(ProtocolErrorKind kind) {
  switch (kind) {
    case ProtocolErrorKind::BadEnvelope:
      return "bad-envelope";
    case ProtocolErrorKind::EnvelopeLength:
      return "envelope-length";
    case ProtocolErrorKind::VersionByte:
      return "version-byte";
    case ProtocolErrorKind::BeforeLogin:
      return "before-login";
    case ProtocolErrorKind::UnknownCode:
      return "unknown-code";
    case ProtocolErrorKind::SearchChannel:
      return "search-channel";
    case ProtocolErrorKind::ZeroChannelMask:
      return "zero-channel-mask";
    case ProtocolErrorKind::NotMidnight:
      return "not-midnight";
    case ProtocolErrorKind::PlayRange:
      return "play-range";
    case ProtocolErrorKind::BareLf:
      return "bare-lf";
    case ProtocolErrorKind::ChannelMismatch:
      return "channel-mismatch";
  }
  // Reached only for a value outside the enumerators, such as one cast from a stray integer.
  return "?";
}

int ProtocolErrors::total() const {
  int n = 0;
  for (int c : counts) n += c;
  return n;
}

std::string ProtocolErrors::summary() const {
  std::string kinds;
  // Index k is cast back to a kind, so counts must follow the enum's order; kinds counted zero are
  // left out.
  for (std::size_t k = 0; k < kProtocolErrorKinds; ++k) {
    if (counts[k] == 0) continue;
    if (!kinds.empty()) kinds += ", ";
    kinds +=
        std::string(protocolErrorName(static_cast<ProtocolErrorKind>(k))) + " " + std::to_string(counts[k]);
  }
  // Counts of 2 for not-midnight and 1 for bare-lf give "3 (not-midnight 2, bare-lf 1)"; no counts
  // at all give "0".
  return kinds.empty() ? "0" : std::to_string(total()) + " (" + kinds + ")";
}

}  // namespace vyx::dvrsim
