#pragma once

#include <string>

#include "core/date_time.h"

namespace tessomar::core {

// ISO text forms, independent of the locale: "2013-07-05" and "2013-07-05 14:03:09"
// (fractions of a second are dropped). A value outside years 1 to 9999 gives the empty text.
std::string FormatIsoDate(TDateTime value);
std::string FormatIsoDateTime(TDateTime value);
// "2013-07-05 14:03:09.250": the time rounded to the millisecond, the precision date-time
// fields store, so that no stored fraction of a second is lost. Empty as above.
std::string FormatIsoDateTimeMilliseconds(TDateTime value);

}  // namespace tessomar::core
