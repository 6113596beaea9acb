// A named child control of a window, for the QtTest programs: the test stops
// with the name when the control is missing, so a renamed control is one
// clear failure instead of a crash on a null pointer.
#pragma once
#include <QObject>
#include <QString>

namespace vyx::test {

template <class T>
T* child(const QObject* parent, const QString& name) {
  T* c = parent->findChild<T*>(name);
  if (!c) qFatal("no control %s", qPrintable(name));
  return c;
}

template <class T>
T* child(const QObject* parent, const char* name) {
  return child<T>(parent, QString::fromLatin1(name));
}

}  // namespace vyx::test
