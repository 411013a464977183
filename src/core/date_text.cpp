#include "core/date_text.h"

#include <cmath>
#include <cstdio>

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

}  // namespace

std::string FormatIsoDate(TDateTime value)
{
    TDate date;
    int seconds = 0;
    if (!SplitSeconds(value, date, seconds)) return {};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.Year, date.Month, date.Day);
    return text;
}

std::string FormatIsoDateTime(TDateTime value)
{
    TDate date;
    int seconds = 0;
    if (!SplitSeconds(value, date, seconds)) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.Year, date.Month,
                  date.Day, seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

}  // namespace tessomar::core
