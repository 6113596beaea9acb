// CalendaItem: one of the 49 cells of the recording calendar (CalendaCtrl):
// a weekday letter of the header row, a day of the shown month, or an empty
// cell. A plain record owned by its calendar; main thread only.
#pragma once
#include <QPointF>
#include <QRectF>
#include <QString>

namespace vyx {

class CalendaItem {
 public:
  // The cell in the calendar's coordinates (origin bottom left, y upwards).
  const QRectF& ItemRect() const { return rect_; }
  void setItemRect(const QRectF& r) { rect_ = r; }
  // x: the row counted from the top (0 is the header row); y: the column
  // (0 is Sunday). (-1, -1) until set.
  const QPointF& Index() const { return index_; }
  void setIndex(const QPointF& i) { index_ = i; }
  const QString& Text() const { return text_; }
  void setText(const QString& t) { text_ = t; }
  // 1 to 31 for a day, 0 for an empty cell; a header cell holds the
  // character code of its letter, so it never matches a day number.
  int DayOfMonth() const { return day_; }
  void setDayOfMonth(int d) { day_ = d; }
  // The day holds recordings.
  bool Highlight() const { return highlight_; }
  void setHighlight(bool h) { highlight_ = h; }
  bool Selected() const { return selected_; }
  void setSelected(bool s) { selected_ = s; }
  // The cell belongs to the header row of weekday letters.
  bool IsDayItem() const { return isDayItem_; }
  void setIsDayItem(bool d) { isDayItem_ = d; }
  bool IsSunday() const { return isSunday_; }
  void setIsSunday(bool s) { isSunday_ = s; }

 private:
  QRectF rect_;
  QPointF index_{-1, -1};
  QString text_;
  int day_ = 0;
  bool highlight_ = false;
  bool selected_ = false;
  bool isDayItem_ = false;
  bool isSunday_ = false;
};

}  // namespace vyx
