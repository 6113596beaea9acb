/*
 * Trims blanks from the typed connection text and checks it: an address is refused when it is
 * empty or holds a colon, and a port must be plain decimal within range.
 */
#include "sites/dvr_address.h"

namespace vyx {
namespace {

std::string_view trimmed(std::string_view s) {
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  const std::size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  // The length runs from the first non-blank to the last, inclusive, so "  a b " gives "a b".
  return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

CheckedAddress checkDvrAddress(std::string_view typed) {
  CheckedAddress c;
  c.address = std::string(trimmed(typed));
  if (c.address.empty())
    c.problem = AddressProblem::Empty;
  else if (c.address.find(':') != std::string::npos)
    c.problem = AddressProblem::HasPort;
  return c;
}

std::optional<int> parseDvrPort(std::string_view typed) {
  const std::string_view digits = trimmed(typed);
  // More than five characters can never be a valid port, and this check keeps int from
  // overflowing. "65536" passes here and fails the range check. Leading zeros pass: "00080" gives
  // 80.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

}  // namespace vyx
