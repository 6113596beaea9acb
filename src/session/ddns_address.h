// The DDNS step of a session driver (live and playback): a DVR address that
// lies under the vendor DDNS domain (looked at in lower case, at most
// `checkLength` characters) is asked for at the DDNS service, whose answer
// replaces the session's DVR address. The service's own name is resolved as
// the start chose (SessionState::dnsChoice), else as `ddns.dns` says. The
// callers log, pause and fail in their own words.
//
// Runs on the session driver's thread; the lookup's waits look at its
// cancellation token and at m_last_errno.
#pragma once
#include <cstddef>
#include <string>

#include "session/session_state.h"
#include "sites/ddns_lookup.h"

namespace vyx {

enum class DdnsStep {
  NotDdns,    // not a DDNS name: the address is used as typed
  Resolved,   // the session's DVR address now holds the service's answer
  WrongName,  // the service does not know the name (-2)
  Failed,     // the lookup failed (-1)
};

struct DdnsLookupResult {
  DdnsStep step = DdnsStep::NotDdns;
  std::string lower;  // the address as looked at
};

DdnsLookupResult lookUpDvrAddress(SessionState& state, const DdnsConfig& ddns, std::size_t checkLength);

}  // namespace vyx
