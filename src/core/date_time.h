#pragma once

#include <cstdint>

namespace tessomar::core {

// A point in time as a count of days since 1899-12-30; the fraction is the time of day.
// Before that date the integral part counts days backwards and the fraction is still
// the time of day (-1.25 is 1899-12-29 06:00).
using TDateTime = double;

// Day number of 1899-12-30 in the count where 1 January of year 1 is day 1.
inline constexpr std::int32_t kDateDelta = 693594;
// Julian day number = day number + this.
inline constexpr std::int32_t kJulianDayDelta = 1721425;
inline constexpr std::int32_t kMSecsPerDay = 86400000;
// Day numbers of 1 January 1 and 31 December 9999, the calendar's range.
inline constexpr std::int32_t kMinDayNumber = 1;
inline constexpr std::int32_t kMaxDayNumber = 3652059;

struct TDate {
    int Year = 0;
    int Month = 0;
    int Day = 0;
};

struct TTime {
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int MSec = 0;
};

// A day number with the milliseconds since midnight.
struct TTimeStamp {
    std::int32_t Time = 0;
    std::int32_t Date = 0;
};

bool IsLeapYear(int year);
// Year 1 to 9999, month 1 to 12, day within the month.
bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second, int msec);

// Day number of a valid date; callers check IsValidDate first.
std::int32_t DateToDayNumber(const TDate& date);
// The calendar date of a day number in [kMinDayNumber, kMaxDayNumber]; false outside.
bool DayNumberToDate(std::int32_t dayNumber, TDate& date);

// False for an invalid date (value left unchanged).
bool TryEncodeDate(int year, int month, int day, TDateTime& value);
// Fraction of a day; false for an invalid time.
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& value);
// Joins a date and a time of day the way negative values keep the time as a fraction.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);

// Calendar date of a value; false when it lies outside years 1 to 9999 or is not finite.
bool DecodeDate(TDateTime value, TDate& date);
// Time of day of a value, rounded to the millisecond.
TTime DecodeTime(TDateTime value);

// Day number and milliseconds of a value (rounded to the millisecond); false when the
// value is not finite or its day does not fit a 32-bit day number.
bool DateTimeToTimeStamp(TDateTime value, TTimeStamp& stamp);
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);

// The day number of a value's date part; false as for DateTimeToTimeStamp.
bool DateTimeToDayNumber(TDateTime value, std::int32_t& dayNumber);
TDateTime DayNumberToDateTime(std::int32_t dayNumber);

// Today's local date at midnight.
TDateTime Today();

}  // namespace tessomar::core
