// AppSettings: what the client remembers per user between runs, in QSettings
// (organisation "vyx", application "vyx-client"; on Linux the file
// ~/.config/vyx/vyx-client.conf):
// - whether a live panel reconnects by itself (on unless turned off);
// - the address, port and ID of the last Connect (never the password: the
//   site book is the only place that keeps passwords);
// - the live window's size and position;
// - Options > DNS Server: who resolves the DVR names of every window's
//   sessions (dnsServer(); sessionDns() turns it into the sessions' setting);
// - whether panes keep the picture's aspect ratio (off unless turned on);
// - whether panes show the DVR's status badges (on unless turned off).
// Main thread only.
#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

#include "sites/dns_resolver.h"

namespace vyx {

struct RememberedConnection {
  QString address;
  QString port;
  QString id;
};

// Options > DNS Server.
struct DnsServerChoice {
  enum class Kind {
    Default,  // the built-in servers (the sessions' own settings)
    System,   // the operating system's resolver
    Address,  // one server the user typed, for every name
  };
  Kind kind = Kind::Default;
  QString address;  // dotted IPv4 (Address; kept when another kind is chosen)
};

class AppSettings {
 public:
  static bool reconnect();
  static void setReconnect(bool on);

  static std::optional<RememberedConnection> lastConnection();
  static void setLastConnection(const RememberedConnection& connection);

  // QWidget::saveGeometry() of the last live window closed; empty when none.
  static QByteArray windowGeometry();
  static void setWindowGeometry(const QByteArray& geometry);

  // Where exports and recordings go: the last folder chosen, or the user's
  // Videos folder under "VYX".
  static QString videoFolder();
  static void setVideoFolder(const QString& folder);
  static QString defaultVideoFolder();

  static bool keepAspect();
  static void setKeepAspect(bool on);
  static bool statusBadges();
  static void setStatusBadges(bool on);

  // The DNS Server choice; a stored address that is not dotted IPv4 counts
  // as the default.
  static DnsServerChoice dnsServer();
  static void setDnsServer(const DnsServerChoice& choice);
  // The choice as a session start takes it (ConnectParams::dns): none for the
  // default (the session keeps its own servers), the system's resolver, or
  // the typed server on port 53 for every name.
  static std::optional<DnsConfig> sessionDns();
};

// Whether `text` is a dotted IPv4 address (four decimal numbers 0 to 255).
bool isDottedIpv4(const QString& text);

}  // namespace vyx
