/*
 * Stores the client's per-user settings through QSettings, each accessor reading or writing one
 * key under the "live", "window", "dns", "view" or "video" groups. Reads fall back to built-in
 * defaults when a key is absent. The DNS choice is kept as a kind word plus an address, and is
 * checked again on every read, so a stored address that no longer parses turns the choice back
 * into the default.
 */
#include "app/app_settings.h"

#include <arpa/inet.h>

#include <QSettings>
#include <QStandardPaths>

namespace vyx {

namespace {

// Each accessor builds a fresh QSettings for the same organisation and application, so no settings
// object is kept between calls.
QSettings store() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("vyx"),
                   QStringLiteral("vyx-client"));
}

const QString kReconnect = QStringLiteral("live/reconnect");
const QString kAddress = QStringLiteral("live/address");
const QString kPort = QStringLiteral("live/port");
const QString kId = QStringLiteral("live/id");
const QString kGeometry = QStringLiteral("window/geometry");
const QString kDnsKind = QStringLiteral("dns/server");  // "default", "system" or "address"
const QString kDnsAddress = QStringLiteral("dns/address");
const QString kKeepAspect = QStringLiteral("view/keepAspect");
const QString kStatusBadges = QStringLiteral("view/statusBadges");

}  // namespace

// An absent key reads as true, so reconnecting is on until a user turns it off.
bool AppSettings::reconnect() {
  return store().value(kReconnect, true).toBool();
}

void AppSettings::setReconnect(bool on) {
  store().setValue(kReconnect, on);
}

std::optional<RememberedConnection> AppSettings::lastConnection() {
  const QSettings s = store();
  // Only the address key decides whether anything was remembered; a missing port or ID then reads
  // as an empty string.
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

bool isDottedIpv4(const QString& text) {
  in_addr a{};
  return inet_pton(AF_INET, text.toLatin1().constData(), &a) == 1;
}

DnsServerChoice AppSettings::dnsServer() {
  const QSettings s = store();
  DnsServerChoice c;
  c.address = s.value(kDnsAddress).toString();
  const QString kind = s.value(kDnsKind).toString();
  // Any other stored word, or "address" with an address such as "dvr.local" that is not dotted
  // IPv4, leaves the kind at Default.
  if (kind == QLatin1String("system"))
    c.kind = DnsServerChoice::Kind::System;
  else if (kind == QLatin1String("address") && isDottedIpv4(c.address))
    c.kind = DnsServerChoice::Kind::Address;
  return c;
}

void AppSettings::setDnsServer(const DnsServerChoice& choice) {
  QSettings s = store();
  switch (choice.kind) {
    case DnsServerChoice::Kind::Default: s.setValue(kDnsKind, QStringLiteral("default")); break;
    case DnsServerChoice::Kind::System: s.setValue(kDnsKind, QStringLiteral("system")); break;
    case DnsServerChoice::Kind::Address: s.setValue(kDnsKind, QStringLiteral("address")); break;
  }
  // The address is written whatever the kind, so switching to System and back keeps the typed
  // server.
  s.setValue(kDnsAddress, choice.address);
}

std::optional<DnsConfig> AppSettings::sessionDns() {
  const DnsServerChoice c = dnsServer();
  switch (c.kind) {
    case DnsServerChoice::Kind::System: return DnsConfig::system();
    case DnsServerChoice::Kind::Address: return DnsConfig::oneServer(c.address.toStdString());
    case DnsServerChoice::Kind::Default: break;
  }
  // Default gives no config at all, which leaves each session on its own servers.
  return std::nullopt;
}

bool AppSettings::keepAspect() {
  return store().value(kKeepAspect, false).toBool();
}

void AppSettings::setKeepAspect(bool on) {
  store().setValue(kKeepAspect, on);
}

bool AppSettings::statusBadges() {
  return store().value(kStatusBadges, true).toBool();
}

void AppSettings::setStatusBadges(bool on) {
  store().setValue(kStatusBadges, on);
}

QString AppSettings::defaultVideoFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + QStringLiteral("/VYX");
}

QString AppSettings::videoFolder() {
  const QString folder = store().value(QStringLiteral("video/folder")).toString();
  // An empty stored folder, for example after the key was never written, falls back to the Videos
  // folder path.
  return folder.isEmpty() ? defaultVideoFolder() : folder;
}

void AppSettings::setVideoFolder(const QString& folder) {
  QSettings s = store();
  s.setValue(QStringLiteral("video/folder"), folder);
}

}  // namespace vyx
