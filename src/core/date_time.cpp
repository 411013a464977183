/*
 * Converts between calendar dates, integer day numbers and the floating-point TDateTime, whose
 * whole part counts days and whose fraction is the time of day. The calendar arithmetic counts
 * days from 1970, and constants shift that to the other two scales. DateTimeToTimeStamp is where a
 * TDateTime is split and rounded to milliseconds, and the decoding functions all go through it.
 * Most failures are reported as false with the output left alone, whereas DecodeTime returns an
 * empty time.
 */
#include "core/date_time.h"

#include <cmath>
#include <ctime>

namespace tessomar::core {

namespace {

// Day number of 1970-01-01, the origin of the civil-day arithmetic below.
constexpr std::int64_t kUnixEpochDayNumber = 719163;

// Days since 1970-01-01 of a proleptic Gregorian date (eras of 400 years).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    // Years are counted from March, which puts the leap day last; January and February therefore
    // belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Rounds down for negative years too, where plain division would round toward zero.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // (153 * m + 2) / 5 is the number of days before month m counted from March: 0 for March, 31
    // for April.
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era has 146097 days, and 719468 days separate 0000-03-01 from 1970-01-01. For 1970-01-01
    // the era is 4 and dayOfEra 135080, so the sum is 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// The inverse of DaysFromCivil, with the same March-based years and eras.
TDate CivilFromDays(std::int64_t days)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days before dividing by 365. On the last day of an era, 146096, this
    // gives (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be 400.
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
    return {static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)};
}

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

bool IsValidDate(int year, int month, int day)
{
    static constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month has to be checked before it indexes the table below.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) {
        return false;
    }
    const int last = kDaysInMonth[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
    return day <= last;
}

bool IsValidTime(int hour, int minute, int second, int msec)
{
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
           msec >= 0 && msec < 1000;
}

std::int32_t DateToDayNumber(const TDate& date)
{
    // Does not validate the date. 0001-01-01 is day number 1.
    return static_cast<std::int32_t>(DaysFromCivil(date.Year, static_cast<unsigned>(date.Month),
                                                   static_cast<unsigned>(date.Day)) +
                                     kUnixEpochDayNumber);
}

bool DayNumberToDate(std::int32_t dayNumber, TDate& date)
{
    if (dayNumber < kMinDayNumber || dayNumber > kMaxDayNumber) {
        return false;
    }
    date = CivilFromDays(dayNumber - kUnixEpochDayNumber);
    return true;
}

bool TryEncodeDate(int year, int month, int day, TDateTime& value)
{
    if (!IsValidDate(year, month, day)) {
        return false;
    }
    // Whole days only, so the time part is zero.
    value = DateToDayNumber({year, month, day}) - kDateDelta;
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& value)
{
    if (!IsValidTime(hour, minute, second, msec)) {
        return false;
    }
    // The factor 1000.0 moves the sum to floating point. Noon gives 43200000 milliseconds, half a
    // day.
    value = ((hour * 60 + minute) * 60 + second) * 1000.0 + msec;
    value /= kMSecsPerDay;
    return true;
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time)
{
    // The fraction is the time of day on either side of zero, so it must extend the magnitude: day
    // -1 at 6:00 is -1.25, not -0.75.
    return date < 0 ? date - time : date + time;
}

bool DateTimeToTimeStamp(TDateTime value, TTimeStamp& stamp)
{
    // The day count must leave room for the offset to day numbers.
    constexpr double kMaxDays = 2147483647.0 - kDateDelta - 1;
    const double magnitude = std::fabs(value);
    // NaN passes any magnitude comparison, hence the separate test.
    if (!std::isfinite(value) || magnitude >= kMaxDays) {
        return false;
    }
    // Rounding happens before the split, so a time within half a millisecond of midnight carries
    // into the day count instead of giving a time of 24:00.
    const auto msecs = static_cast<std::int64_t>(std::llround(magnitude * kMSecsPerDay));
    const std::int64_t days = msecs / kMSecsPerDay;
    stamp.Time = static_cast<std::int32_t>(msecs % kMSecsPerDay);
    // Only the day count takes the sign: -1.25 is one day before the zero date, at 6:00.
    stamp.Date = static_cast<std::int32_t>(kDateDelta + (value < 0 ? -days : days));
    return true;
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp)
{
    const double days = static_cast<double>(stamp.Date) - kDateDelta;
    return ComposeDateTime(days, static_cast<double>(stamp.Time) / kMSecsPerDay);
}

bool DateTimeToDayNumber(TDateTime value, std::int32_t& dayNumber)
{
    TTimeStamp stamp;
    if (!DateTimeToTimeStamp(value, stamp)) {
        return false;
    }
    dayNumber = stamp.Date;
    return true;
}

TDateTime DayNumberToDateTime(std::int32_t dayNumber)
{
    return static_cast<double>(dayNumber) - kDateDelta;
}

bool DecodeDate(TDateTime value, TDate& date)
{
    std::int32_t dayNumber = 0;
    return DateTimeToDayNumber(value, dayNumber) && DayNumberToDate(dayNumber, date);
}

TTime DecodeTime(TDateTime value)
{
    TTimeStamp stamp;
    if (!DateTimeToTimeStamp(value, stamp)) {
        return {};
    }
    const std::int32_t ms = stamp.Time;
    // 50589250 milliseconds give 14, 3, 9 and 250.
    return {ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000};
}

TDateTime Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    TDateTime value = 0;
    // tm counts years from 1900 and months from 0. The date is the local one, without the time of
    // day.
    TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, value);
    return value;
}

}  // namespace tessomar::core
