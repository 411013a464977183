#include "core/date_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tessomar::core {

namespace {

// The date and the time of day with the fraction of a second cut off, not rounded, so
// that 23:59:59.9 stays on its day. Before 1899-12-30 the integral part counts days
// backwards and the fraction is still the time of day.
bool SplitSeconds(TDateTime value, TDate& date, int& secondsOfDay)
{
    if (!std::isfinite(value)) return false;
    const double day = std::trunc(value);
    if (!DecodeDate(day, date)) return false;
    secondsOfDay = static_cast<int>(std::floor(std::fabs(value - day) * 86400.0 + 1e-6));
    if (secondsOfDay > 86399) secondsOfDay = 86399;
    return true;
}

// Writes value as printf's "%0<width>d" would, sign included in the width; without
// printf, as this runs for every date an import writes.
char* PutPadded(char* out, int value, int width)
{
    if (value < 0) {
        *out++ = '-';
        --width;
    }
    char digits[16];
    const long magnitude = std::abs(static_cast<long>(value));
    const char* end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    for (int pad = width - static_cast<int>(end - digits); pad > 0; --pad) *out++ = '0';
    for (const char* p = digits; p < end; ++p) *out++ = *p;
    return out;
}

char* PutDate(char* out, const TDate& date)
{
    out = PutPadded(out, date.Year, 4);
    *out++ = '-';
    out = PutPadded(out, date.Month, 2);
    *out++ = '-';
    return PutPadded(out, date.Day, 2);
}

// The date, a space and the time of day from its seconds.
char* PutDateAndTime(char* out, const TDate& date, int secondsOfDay)
{
    out = PutDate(out, date);
    *out++ = ' ';
    out = PutPadded(out, secondsOfDay / 3600, 2);
    *out++ = ':';
    out = PutPadded(out, secondsOfDay / 60 % 60, 2);
    *out++ = ':';
    return PutPadded(out, secondsOfDay % 60, 2);
}

}  // namespace

std::string FormatIsoDate(TDateTime value)
{
    TDate date;
    int seconds = 0;
    if (!SplitSeconds(value, date, seconds)) return {};
    char text[48];
    return std::string(text, PutDate(text, date));
}

std::string FormatIsoDateTime(TDateTime value)
{
    TDate date;
    int seconds = 0;
    if (!SplitSeconds(value, date, seconds)) return {};
    char text[64];
    return std::string(text, PutDateAndTime(text, date, seconds));
}

std::string FormatIsoDateTimeMilliseconds(TDateTime value)
{
    TTimeStamp stamp;
    TDate date;
    if (!DateTimeToTimeStamp(value, stamp) || !DayNumberToDate(stamp.Date, date)) return {};
    constexpr int kMSecsPerSecond = 1000;
    char text[64];
    char* out = PutDateAndTime(text, date, stamp.Time / kMSecsPerSecond);
    *out++ = '.';
    out = PutPadded(out, stamp.Time % kMSecsPerSecond, 3);
    return std::string(text, out);
}

}  // namespace tessomar::core
