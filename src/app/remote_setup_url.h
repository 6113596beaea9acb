// The address of a DVR's web setup page, by device type:
//   0                  http://<address>/index.html?setup         (no port)
//   1                  http://<address>:<port>/index.html?client
//   2 and any other    http://<address>:<port>/cgi-bin/websetup.cgi
// The port is always written, even 80. The DVR address comes from the
// connection field or the DDNS service, so it is taken as a host name or an
// IP address only: anything else (a path, a user part, a second port,
// spaces) gives no address, as does a port outside 0..65535. No user ID or
// password is ever put into the address.
// Qt Core only; any thread.
#pragma once
#include <QString>
#include <QUrl>

namespace vyx {

// The setup page's address, or an empty (invalid) QUrl when none can be built.
QUrl remoteSetupUrl(int devType, const QString& ipDns, int webPort);

}  // namespace vyx
