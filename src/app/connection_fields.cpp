/*
 * Helpers that read the panel's connection fields. leadingInt parses a number field the way its
 * text starts, and utf8Field fits a text into a byte buffer. checkConnectionFields runs
 * checkDvrAddress and parseDvrPort and turns the first failure into a FieldAlert. The check also
 * writes the trimmed address back into its field, so it changes the widget it reads.
 */
#include "app/connection_fields.h"

#include <QLineEdit>
#include <algorithm>
#include <climits>

#include "sites/dvr_address.h"

namespace vyx {

int leadingInt(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text[i].isSpace()) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  long long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i].unicode() - u'0');
    // Stopping once past INT_MAX + 1 keeps long digit strings from overflowing long long. It still
    // lets "-2147483648" land exactly on INT_MIN; anything larger saturates in the clamp.
    if (value > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) value = -value;
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

std::string utf8Field(const QString& text, qsizetype max) {
  QByteArray bytes = text.toUtf8();
  if (bytes.size() > max) {
    qsizetype cut = max;
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;  // continuation byte
    bytes.truncate(cut);
  }
  return bytes.toStdString();
}

std::optional<FieldAlert> checkConnectionFields(QLineEdit& address, QLineEdit& port) {
  const CheckedAddress a = checkDvrAddress(address.text().toStdString());
  if (address.text() != QString::fromStdString(a.address)) address.setText(QString::fromStdString(a.address));
  const QString addressTitle = QStringLiteral("Connect - IP/DNS");
  if (a.problem == AddressProblem::Empty)
    return FieldAlert{addressTitle,
                      QStringLiteral("Type the DVR's address in the IP/DNS field: an IPv4 address such as "
                                     "192.0.2.10, or a host name."),
                      &address};
  if (a.problem == AddressProblem::HasPort)
    return FieldAlert{addressTitle,
                      QStringLiteral("The IP/DNS field holds a port (\"%1\"): type the address alone there, and "
                                     "the port in the Port field.")
                          .arg(address.text()),
                      &address};
  if (!parseDvrPort(port.text().toStdString()))
    return FieldAlert{QStringLiteral("Connect - Port"),
                      QStringLiteral("The Port field must hold a number from 1 to 65535, not \"%1\".")
                          .arg(port.text()),
                      &port};
  return std::nullopt;
}

}  // namespace vyx
