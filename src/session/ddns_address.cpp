/*
 * Lowercases the session's DVR address and cuts it to checkLength characters. Only when that form
 * is a DDNS name does it ask the DDNS service, and on success it stores the service's answer as
 * the new DVR address.
 */
#include "session/ddns_address.h"

#include <cctype>

namespace vyx {

DdnsLookupResult lookUpDvrAddress(SessionState& state, const DdnsConfig& ddns, std::size_t checkLength) {
  DdnsLookupResult out;
  std::string addr = state.dvrAddr();
  out.lower = addr.substr(0, checkLength);
  for (char& c : out.lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!ddns.isDdnsAddress(out.lower)) return out;
  // The service's name goes to the resolver the start chose, if it chose one.
  DdnsConfig cfg = ddns;
  if (std::optional<DnsConfig> chosen = state.dnsChoice()) cfg.dns = std::move(*chosen);
  // The lowercased name is what is asked for. Any result other than -1 or -2 stores addr as the
  // answer.
  const int r = req_tarka_ddns(0, out.lower, cfg, addr, &state.m_last_errno);
  if (r == -2) {
    out.step = DdnsStep::WrongName;
  } else if (r == -1) {
    out.step = DdnsStep::Failed;
  } else {
    state.setDvrAddr(addr);
    out.step = DdnsStep::Resolved;
  }
  return out;
}

}  // namespace vyx
