/*
 * Wraps the panel's connection widgets. show() maps each PanelState to the Connect button's title
 * and enabled state, whether the four fields take input, the busy bar's mode and the entry
 * button's face; params() turns the field texts into a session's ConnectParams. The entry button
 * holds two titles, one in its text and the other in its alternateTitle property. showEntryFace
 * swaps them, so which face is showing is known only by comparing the text with kRemoteSetup.
 */
#include "app/connect_controls.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVariant>

#include "app/app_settings.h"
#include "common/settings.h"
#include "sites/dvr_address.h"

namespace vyx {
namespace {

const QString kRemoteSetup = QStringLiteral("Remote Setup");
constexpr int kDefaultPort = 5445;
// The session keeps each text in a 260-byte buffer with its terminating zero.
constexpr qsizetype kMaxFieldBytes = 259;

}  // namespace

void ConnectControls::setDefaults() {
  setTexts(QString::fromUtf8(settings::kDefaultHost), QString::number(kDefaultPort), QStringLiteral("admin"),
           QString::fromUtf8(settings::kDefaultPassword));
}

void ConnectControls::setTexts(const QString& address, const QString& port, const QString& id,
                               const QString& password) {
  w_.address->setText(address);
  w_.port->setText(port);
  w_.id->setText(id);
  w_.password->setText(password);
}

void ConnectControls::show(PanelState state) {
  QString title;
  bool buttonEnabled = true, fieldsEnabled = true, busy = false;
  switch (state) {
    case PanelState::Idle:
      title = QStringLiteral("Connect");
      break;
    case PanelState::Connecting:
      title = QStringLiteral("Connecting...");
      buttonEnabled = fieldsEnabled = false;
      busy = true;
      break;
    case PanelState::Connected:
      title = QStringLiteral("Disconnect");
      fieldsEnabled = false;
      break;
    case PanelState::Ending:
      title = QStringLiteral("Connect");
      buttonEnabled = false;
      break;
    case PanelState::Waiting:
      title = QStringLiteral("Disconnect");
      fieldsEnabled = false;
      break;
  }
  w_.connect->setText(title);
  w_.connect->setEnabled(buttonEnabled);
  w_.connect->setDefault(state == PanelState::Connected);
  // A bar without a range is Qt's busy indicator.
  w_.busy->setRange(0, busy ? 0 : 1);
  // Resets the bar to its empty position after the range change.
  w_.busy->setValue(0);
  for (QLineEdit* f : {w_.address, w_.port, w_.id, w_.password}) f->setEnabled(fieldsEnabled);
  showEntryFace(state == PanelState::Connected);
}

void ConnectControls::showEntryFace(bool connected) {
  // Returns when the face already fits. Otherwise the current title moves into alternateTitle and
  // the stored one becomes the text, so two swaps bring back the starting face.
  if (remoteSetupFace() == connected) return;
  const QString other = w_.entry->property("alternateTitle").toString();
  w_.entry->setProperty("alternateTitle", w_.entry->text());
  w_.entry->setText(other);
}

bool ConnectControls::remoteSetupFace() const {
  return w_.entry->text() == kRemoteSetup;
}

std::optional<FieldAlert> ConnectControls::check() const {
  return checkConnectionFields(*w_.address, *w_.port);
}

ConnectParams ConnectControls::params() const {
  ConnectParams p;
  // 259 bytes leaves room for the terminating zero of the 260-byte buffer; utf8Field may cut
  // further back to a character boundary.
  p.address = utf8Field(address(), kMaxFieldBytes);
  // params() validates nothing: a port text that parseDvrPort rejects becomes 0, and an empty
  // address stays empty. check() is what reports these.
  p.port = parseDvrPort(port().toStdString()).value_or(0);
  p.id = utf8Field(id(), kMaxFieldBytes);
  p.password = utf8Field(password(), kMaxFieldBytes);
  p.dns = AppSettings::sessionDns();
  return p;
}

QString ConnectControls::address() const { return w_.address->text(); }
QString ConnectControls::port() const { return w_.port->text(); }
QString ConnectControls::id() const { return w_.id->text(); }
QString ConnectControls::password() const { return w_.password->text(); }

}  // namespace vyx
