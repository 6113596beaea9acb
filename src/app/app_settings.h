// AppSettings: what the client remembers per user between runs, in QSettings
// (organisation "vyx", application "vyx-client"; on Linux the file
// ~/.config/vyx/vyx-client.conf):
// - whether a live panel reconnects by itself (on unless turned off);
// - the address, port and ID of the last Connect (never the password: the
//   site book is the only place that keeps passwords);
// - the live window's size and position;
// - whether panes keep the picture's aspect ratio (off unless turned on).
// Main thread only.
#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

namespace vyx {

struct RememberedConnection {
  QString address;
  QString port;
  QString id;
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

  static bool keepAspect();
  static void setKeepAspect(bool on);
};

}  // namespace vyx
