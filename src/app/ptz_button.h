// PTZButton: a press-and-hold button that moves a pan-tilt-zoom camera.
// Pressing it sends its command code (the dynamic property "ptzCode" set in
// the window layout, see common/ptz_codes.h) with value 1 for the channel
// selected at that moment; letting go sends the stop code 0 for the channel
// selected at the moment of the release, asked afresh from the panel.
//
// A camera must never keep turning because a release went missing, so the
// stop is also sent when the held button loses the mouse another way: the
// pointer is dragged off it, it loses the keyboard focus, its window stops
// being active, it is hidden or disabled. Each hold sends exactly one stop.
// The button's ordinary click handling (clicked(), its action) is not used.
//
// Main thread only.
#pragma once
#include <QPushButton>

namespace vyx {

class Main_Dialog;

class PTZButton : public QPushButton {
  Q_OBJECT

 public:
  explicit PTZButton(QWidget* parent = nullptr);

  // The panel whose selected channel the commands go to (not
  // QWidget::setParent: the widget parent is whatever the layout puts it in).
  void setPanel(Main_Dialog* panel) { parent_ = panel; }
  Main_Dialog* panel() const { return parent_; }

  // The command code from the window layout; 0 (stop) when none is set.
  int code() const;
  bool isHeld() const { return held_; }

  // Shows the one arrow picture of the direction buttons (pointing left),
  // turned about its centre; negative angles turn clockwise.
  void setArrowAngle(double degrees);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void send(int code);
  void release();

  Main_Dialog* parent_ = nullptr;
  bool held_ = false;
};

}  // namespace vyx
