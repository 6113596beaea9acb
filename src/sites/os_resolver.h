// Resolves a host name with the operating system's resolver (getaddrinfo,
// IPv4 only), so "localhost" and names of the hosts file work. The lookup runs
// on a short-lived helper thread ("resolve") while the caller waits in slices
// of 100 ms that look at its cancel token: a cancelled session driver returns
// at once and the helper finishes on its own.
#pragma once
#include <cstdint>

namespace vyx {

// The IPv4 address in network byte order, or 0xFFFFFFFF when the name cannot
// be resolved or the calling thread was cancelled. Any thread.
std::uint32_t osResolveIPv4(const char* host);

}  // namespace vyx
