// The date arithmetic of the recording calendar (CalendaCtrl). Pure
// functions, no widgets. Dates exchanged with the DVR are seconds since 1970
// of its wall clock, carried as UTC: every conversion here is in UTC,
// whatever this computer's time zone.
#pragma once
#include <cstdint>

namespace vyx::calendar {

// Weekday of a date, 0 = Sunday to 6 = Saturday (getDaybyDate:::), by the
// integer formula of the calendar: months 1 and 2 count as months 13 and 14
// of the year before, with truncating division.
int dayOfWeek(int year, int month, int day);
// Days in a month (getDayCountOfMonth::): 30 for April, June, September and
// November; February by the leap-year rule; 31 for every other value,
// including numbers outside 1 to 12.
int daysInMonth(int year, int month);

// Seconds since 1970 of the 1st of the month, 00:00:00 UTC.
std::int64_t monthStart(int year, int month);
// Calendar year, month and day of a time in UTC (extractYear:, extractMonth:,
// extractDay:). The year is the calendar year, also in the last days of
// December that belong to the next year's first week.
int extractYear(std::int64_t seconds);
int extractMonth(std::int64_t seconds);
int extractDay(std::int64_t seconds);

// The cell number (0 to 41) of a day of a month whose 1st falls on
// `firstWeekday`: cells run row by row from the bottom week row upwards, the
// first week in the top week row (row 5).
int dayCell(int firstWeekday, int day);

}  // namespace vyx::calendar
