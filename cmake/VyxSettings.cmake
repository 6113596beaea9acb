# Build-time settings. They name outside services and secrets that must never be
# hard-coded in the sources; tests point every server setting at loopback fakes
# at run time (the library calls take the values as parameters with these
# defaults).
set(VYX_DDNS_DOMAIN "vyxddns.net" CACHE STRING "Vendor DDNS domain: addresses containing it are looked up over HTTP")
set(VYX_DDNS_PROVIDER_DOMAIN "vyxdns.net" CACHE STRING "DDNS provider domain: names under it are resolved by the provider DNS server")
set(VYX_PROVIDER_DNS_SERVER "192.0.2.53" CACHE STRING "IPv4 address of the DDNS provider's DNS server")
set(VYX_PUBLIC_DNS_SERVER "8.8.8.8" CACHE STRING "IPv4 address of the public recursive DNS server")
set(VYX_DEFAULT_HOST "127.0.0.1" CACHE STRING "Default DVR address of the login fields")
set(VYX_DEFAULT_PASSWORD "1111" CACHE STRING "Default four-digit password of the login fields")
set(VYX_REPLY_WAIT_MS "5000" CACHE STRING "Longest wait in milliseconds for a reply of a session's handshake (a DVR answers within milliseconds)")
set(VYX_SITEBOOK_KEY "0x5A17C3E9" CACHE STRING "32-bit XOR key that scrambles the site book file")

configure_file(${PROJECT_SOURCE_DIR}/src/common/settings.h.in
               ${PROJECT_BINARY_DIR}/generated/common/settings.h @ONLY)
