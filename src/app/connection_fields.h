// Reading the panel's connection fields (Main_Dialog): the address and port
// are checked before a session starts, so a mistake gets an alert naming its
// field instead of a connection that fails or goes somewhere else; the
// texts are cut to what the session's 260-byte buffers hold.
// Main thread only.
#pragma once
#include <QString>
#include <optional>
#include <string>

class QLineEdit;

namespace vyx {

// The integer at the start of the text, as a number field reads it: leading
// blanks and a sign are allowed, reading stops at the first non-digit, no
// digits give 0, and values out of range saturate.
int leadingInt(const QString& text);

// The text as UTF-8, cut to at most `max` bytes without splitting a character.
std::string utf8Field(const QString& text, qsizetype max);

// What is wrong with a field, for an alert, and the field to give the focus.
struct FieldAlert {
  QString title;
  QString message;
  QLineEdit* field = nullptr;
};

// Checks the address field ("IP/DNS": not empty, no ":port") and the port
// field (a number from 1 to 65535). The blanks around the address are
// dropped from the field. Returns the first problem; none when both are fine.
std::optional<FieldAlert> checkConnectionFields(QLineEdit& address, QLineEdit& port);

}  // namespace vyx
