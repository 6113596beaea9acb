/*
 * Builds the setup page address from the device type, host and web port. It returns an empty QUrl
 * when the host or port is rejected.
 */
#include "app/remote_setup_url.h"

namespace vyx {

QUrl remoteSetupUrl(int devType, const QString& ipDns, int webPort) {
  QUrl url;
  url.setScheme(QStringLiteral("http"));
  url.setHost(ipDns, QUrl::StrictMode);
  // In StrictMode, input that is not a bare host leaves the host empty or the URL invalid, and the
  // function gives up.
  if (url.host().isEmpty() || !url.isValid()) return {};
  // Type 0 returns before the port check, so its webPort is neither checked nor used.
  if (devType == 0) {
    url.setPath(QStringLiteral("/index.html"));
    url.setQuery(QStringLiteral("setup"));
    return url;
  }
  if (webPort < 0 || webPort > 65535) return {};
  url.setPort(webPort);
  if (devType == 1) {
    url.setPath(QStringLiteral("/index.html"));
    url.setQuery(QStringLiteral("client"));
  } else {
    url.setPath(QStringLiteral("/cgi-bin/websetup.cgi"));
  }
  return url;
}

}  // namespace vyx
