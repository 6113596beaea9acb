// CalendaPainter: draws a CalendaCtrl (its paintEvent). The control's
// geometry is bottom-left based; the painter converts each rectangle to Qt's
// top-left coordinates as it draws.
//   background: the content box (grey 0.77, alpha 0.8, radius 5), the white
//     month title box (radius 10), and while enabled the selected day
//     (0.6, 0.6, 0.9, alpha 0.9) and the days holding recordings (grey 0.6,
//     alpha 0.8), radius 5;
//   contents: the title "YYYY.MM" (12 px), the back and forward buttons, the
//     cell texts (13 px for the selected day while enabled, else 11; header
//     letters red on Sunday, dark grey otherwise; day numbers blue when
//     selected and enabled, else white). The font is Liberation Sans, metric
//     compatible with Helvetica.
// Main thread only, inside the control's paint event.
#pragma once

class QPainter;

namespace vyx {

class CalendaCtrl;

class CalendaPainter {
 public:
  explicit CalendaPainter(const CalendaCtrl& calendar) : c_(calendar) {}
  void paint(QPainter& p) const;

 private:
  void drawBG(QPainter& p) const;
  void drawItems(QPainter& p) const;
  void drawButton(QPainter& p, bool back) const;

  const CalendaCtrl& c_;
};

}  // namespace vyx
