/*
 * Weekday, month-length and grid-cell arithmetic for the calendar, with Qt used only for the UTC
 * conversions.
 */
#include "app/calendar_dates.h"

#include <QDateTime>
#include <QTimeZone>

namespace vyx::calendar {

int dayOfWeek(int year, int month, int day) {
  if (month == 1 || month == 2) {
    year -= 1;
    month += 12;
  }
  const int j = year / 100;
  const int k = year % 100;
  // Example 2024-01-01: as month 13 of 2023, j = 20 and k = 23, so 1 + 105 + 28 + 36 - 1 = 169,
  // and 169 % 7 = 1, a Monday.
  return (day + (21 * j) / 4 + (5 * k) / 4 + (26 * month + 26) / 10 - 1) % 7;
}

int daysInMonth(int year, int month) {
  switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      if (year % 400 == 0) return 29;
      if (year % 100 == 0) return 28;
      return year % 4 == 0 ? 29 : 28;
    default:
      return 31;
  }
}

std::int64_t monthStart(int year, int month) {
  return QDateTime(QDate(year, month, 1), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
}

static QDate utcDate(std::int64_t seconds) {
  return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()).date();
}

int extractYear(std::int64_t seconds) {
  return utcDate(seconds).year();
}

int extractMonth(std::int64_t seconds) {
  return utcDate(seconds).month();
}

int extractDay(std::int64_t seconds) {
  return utcDate(seconds).day();
}

int dayCell(int firstWeekday, int day) {
  const int k = firstWeekday + day - 1;
  // k counts cells from the top week row's Sunday. A 1st on Wednesday (3) gives cell 38, and day
  // 31 of that month (k = 33) gives cell 12.
  return (5 - k / 7) * 7 + k % 7;
}

}  // namespace vyx::calendar
