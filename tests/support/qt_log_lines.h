// The captured log lines as a QStringList, for the QtTest programs.
#pragma once
#include <QStringList>

#include "log_capture.h"

namespace vyx::test {

inline QStringList qtLines(const LogCapture& log) {
  QStringList out;
  for (const std::string& l : log.lines()) out << QString::fromStdString(l);
  return out;
}

}  // namespace vyx::test
