#include "app/app_settings.h"

#include <QSettings>

namespace vyx {

namespace {

QSettings store() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("vyx"),
                   QStringLiteral("vyx-client"));
}

const QString kReconnect = QStringLiteral("live/reconnect");
const QString kAddress = QStringLiteral("live/address");
const QString kPort = QStringLiteral("live/port");
const QString kId = QStringLiteral("live/id");
const QString kGeometry = QStringLiteral("window/geometry");
const QString kKeepAspect = QStringLiteral("view/keepAspect");

}  // namespace

bool AppSettings::reconnect() {
  return store().value(kReconnect, true).toBool();
}

void AppSettings::setReconnect(bool on) {
  store().setValue(kReconnect, on);
}

std::optional<RememberedConnection> AppSettings::lastConnection() {
  const QSettings s = store();
  if (!s.contains(kAddress)) return std::nullopt;
  return RememberedConnection{s.value(kAddress).toString(), s.value(kPort).toString(), s.value(kId).toString()};
}

void AppSettings::setLastConnection(const RememberedConnection& connection) {
  QSettings s = store();
  s.setValue(kAddress, connection.address);
  s.setValue(kPort, connection.port);
  s.setValue(kId, connection.id);
}

QByteArray AppSettings::windowGeometry() {
  return store().value(kGeometry).toByteArray();
}

void AppSettings::setWindowGeometry(const QByteArray& geometry) {
  store().setValue(kGeometry, geometry);
}

bool AppSettings::keepAspect() {
  return store().value(kKeepAspect, false).toBool();
}

void AppSettings::setKeepAspect(bool on) {
  store().setValue(kKeepAspect, on);
}

}  // namespace vyx
