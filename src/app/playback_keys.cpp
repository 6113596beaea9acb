/*
 * Builds one keyed QAction per playback control. Triggering an item clicks its button, or for the
 * hour field gives it the focus and selects its text. An event filter ties each action's enabled
 * state to its control. actions_ and controls_ are parallel lists that addItem() appends to
 * together, in constructor order; fillMenu() and eventFilter() both depend on that order.
 */
#include "app/playback_keys.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>

namespace vyx {

PlaybackKeys::PlaybackKeys(const Controls& c, QWidget* parent) : QObject(parent) {
  // press() returns a separate lambda per button; with the button as the context object, each
  // connection goes away with its button.
  const auto press = [](QAbstractButton* b) { return [b] { b->click(); }; };
  connect(addItem(QStringLiteral("Play/Pause"), QKeySequence(Qt::Key_Space), c.play), &QAction::triggered, c.play,
          press(c.play));
  connect(addItem(QStringLiteral("Next Frame"), QKeySequence(Qt::Key_Right), c.forwardFrame), &QAction::triggered,
          c.forwardFrame, press(c.forwardFrame));
  connect(addItem(QStringLiteral("Previous Frame"), QKeySequence(Qt::Key_Left), c.reverseFrame),
          &QAction::triggered, c.reverseFrame, press(c.reverseFrame));
  connect(addItem(QStringLiteral("Faster Forward"), QKeySequence(Qt::SHIFT | Qt::Key_Right), c.fastForward),
          &QAction::triggered, c.fastForward, press(c.fastForward));
  connect(addItem(QStringLiteral("Faster Rewind"), QKeySequence(Qt::SHIFT | Qt::Key_Left), c.rewind),
          &QAction::triggered, c.rewind, press(c.rewind));
  QLineEdit* hour = c.hour;
  connect(addItem(QStringLiteral("Go to Time"), QKeySequence(Qt::CTRL | Qt::Key_G), hour), &QAction::triggered,
          hour, [hour] {
            hour->setFocus(Qt::ShortcutFocusReason);
            hour->selectAll();
          });
}

QAction* PlaybackKeys::addItem(const QString& text, const QKeySequence& key, QWidget* control) {
  auto* a = new QAction(text, this);
  a->setShortcut(key);
  // The current state is copied now, because EnabledChange only reports later changes.
  a->setEnabled(control->isEnabled());
  actions_.append(a);
  controls_.append(control);
  // This one object filters all six controls and tells them apart by their index in controls_.
  control->installEventFilter(this);
  return a;
}

void PlaybackKeys::fillMenu(QMenu& menu) const {
  for (int i = 0; i < actions_.size(); ++i) {
    // Indexes 1, 3 and 5 start the frame-step, speed and Go to Time groups; reordering the
    // constructor's addItem() calls moves these separators.
    if (i == 1 || i == 3 || i == 5) menu.addSeparator();
    menu.addAction(actions_[i]);
  }
}

// An item follows its control's enabled state (a widget's own, which also
// changes when its parent is enabled or disabled).
bool PlaybackKeys::eventFilter(QObject* watched, QEvent* event) {
  // Matching by index works only because addItem() appends to both lists at the same time.
  if (event->type() == QEvent::EnabledChange)
    for (int i = 0; i < controls_.size(); ++i)
      if (controls_[i] == watched) actions_[i]->setEnabled(controls_[i]->isEnabled());
  return QObject::eventFilter(watched, event);
}

}  // namespace vyx
