// Mouse and wheel events as the window system delivers them to a widget, at
// exact (fractional) points, for the tests of the panes and the timeline.
#pragma once
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

namespace vyx::test {

inline void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// A press and release of the primary button at `at`.
inline void click(QWidget* w, QPointF at) {
  mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  mouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// `notches` turns of the wheel away from the user (negative: towards).
inline void wheel(QWidget* w, QPointF at, int notches) {
  QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
}

// The secondary button in the middle of `w`: its press, the menu request the
// window system sends, its release. The popup menu it opened, if any.
inline QMenu* openContextMenu(QWidget* w) {
  const QPoint at = w->rect().center();
  mouse(w, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
  QContextMenuEvent e(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
  QApplication::sendEvent(w, &e);
  mouse(w, QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
  return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

}  // namespace vyx::test
