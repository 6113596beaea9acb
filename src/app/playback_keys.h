// PlaybackKeys: the playback window's keys, as the items of its Playback menu
// (the menu shows each key beside its item):
//   Space         Play/Pause            the play/pause button
//   Right, Left   Next / Previous Frame the frame-step buttons (when paused)
//   Shift+Right   Faster Forward        the FF button (the next FF speed)
//   Shift+Left    Faster Rewind         the REW button (the next REW speed)
//   Ctrl+G        Go to Time            the focus to the hour field
// An item presses its button (QAbstractButton::click), so it does exactly
// what the button does; it is enabled exactly while its button (for Go to
// Time, the hour field) is, so a disabled button means a disabled key. A text
// field with the focus keeps Space and the arrows for its own editing.
//
// Main thread only; a child of the panel whose controls it presses.
#pragma once
#include <QKeySequence>
#include <QList>
#include <QObject>

class QAction;
class QAbstractButton;
class QLineEdit;
class QMenu;
class QWidget;

namespace vyx {

class PlaybackKeys : public QObject {
  Q_OBJECT

 public:
  struct Controls {
    QAbstractButton* play = nullptr;
    QAbstractButton* forwardFrame = nullptr;
    QAbstractButton* reverseFrame = nullptr;
    QAbstractButton* fastForward = nullptr;
    QAbstractButton* rewind = nullptr;
    QLineEdit* hour = nullptr;  // the first of the time fields
  };

  PlaybackKeys(const Controls& controls, QWidget* parent);

  // The items in menu order, each with its key; the window adds them to its
  // menu bar's Playback menu and to itself, so the keys work while the menu
  // bar is hidden too.
  QList<QAction*> actions() const { return actions_; }
  // Fills `menu` with the items.
  void fillMenu(QMenu& menu) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAction* addItem(const QString& text, const QKeySequence& key, QWidget* control);

  QList<QAction*> actions_;
  QList<QWidget*> controls_;  // the control each item follows, by index
};

}  // namespace vyx
