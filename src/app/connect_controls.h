// ConnectControls: the connection controls of a viewer panel (Main_Dialog):
// the address, port, ID and password fields, the Connect button with its busy
// bar, and the entry button with its two faces, its title and its
// "alternateTitle" property (the site book, and "Remote Setup" while
// connected). It shows the panel's state on them and reads the fields into a
// session's ConnectParams.
//
// Main thread only. The widgets belong to the panel's form and outlive this.
#pragma once
#include <QString>
#include <optional>

#include "app/connection_fields.h"
#include "session/session_control.h"

class QLineEdit;
class QProgressBar;
class QPushButton;

namespace vyx {

// The panel's states: the connection states the user sees (ConnState) and
// two of the panel's own. Ending, from Disconnect until the session reports
// Idle: the button shows "Connect" but stays disabled. Waiting, between a
// session that ended on its own and the next automatic attempt: the button
// shows "Disconnect", enabled.
enum class PanelState { Idle, Connecting, Connected, Ending, Waiting };

class ConnectControls {
 public:
  struct Widgets {
    QLineEdit* address = nullptr;
    QLineEdit* port = nullptr;
    QLineEdit* id = nullptr;
    QLineEdit* password = nullptr;
    QPushButton* connect = nullptr;
    QProgressBar* busy = nullptr;
    QPushButton* entry = nullptr;
  };

  explicit ConnectControls(Widgets w) : w_(w) {}

  // The defaults a new panel starts with; the fields are read at every Connect.
  void setDefaults();
  void setTexts(const QString& address, const QString& port, const QString& id, const QString& password);

  // The Connect button's title, whether it and the fields take input, and the
  // busy bar, for the panel's state; and the entry button's face.
  void show(PanelState state);
  // Swaps the entry button's faces only when the face does not fit, so
  // repeated calls are harmless.
  void showEntryFace(bool connected);
  bool remoteSetupFace() const;

  // The address and port checked (the address field loses its blanks); the
  // first problem, none when both are fine.
  std::optional<FieldAlert> check() const;
  // The fields as the session takes them, each cut to its 260-byte buffer.
  ConnectParams params() const;

  QString address() const;
  QString port() const;
  QString id() const;
  QString password() const;

 private:
  Widgets w_;
};

}  // namespace vyx
