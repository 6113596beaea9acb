// The DVR address and port as a user types them (the panel's connection
// fields, the probe's --host and --port), checked before a session starts so
// that a mistake is named at once instead of ending in "Connection Failed".
// Pure functions, no Qt; any thread.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace vyx {

enum class AddressProblem {
  None,
  Empty,    // nothing but blanks
  HasPort,  // "host:port": the port belongs in its own field
};

struct CheckedAddress {
  std::string address;  // the typed text without the blanks around it
  AddressProblem problem = AddressProblem::None;
};

// A dotted IPv4 address, a host name or a DDNS name. Blanks (spaces, tabs,
// line ends) around it are dropped; a colon anywhere is refused, since only
// IPv4 is spoken and the port has a field of its own.
CheckedAddress checkDvrAddress(std::string_view typed);

// A TCP port: decimal digits only, 1 to 65535, blanks around allowed.
// Empty text, letters, a sign, 0 and values above 65535 give no port.
std::optional<int> parseDvrPort(std::string_view typed);

}  // namespace vyx
