/*
 * Pins the ISO text of TDateTime values, whose whole part counts days from 1899-12-30. The plain
 * form drops fractions of a second, the millisecond form rounds them, and a value far outside the
 * calendar gives an empty text.
 */
#include "core/date_text.h"

#include <gtest/gtest.h>

namespace tessomar::core {

TEST(DateTextTest, IsoForms)
{
    TDateTime day = 0;
    ASSERT_TRUE(TryEncodeDate(2013, 7, 5, day));
    EXPECT_EQ(FormatIsoDate(day), "2013-07-05");
    EXPECT_EQ(FormatIsoDateTime(day), "2013-07-05 00:00:00");
    EXPECT_EQ(FormatIsoDateTime(day + (14 * 3600 + 3 * 60 + 9.9) / 86400.0), "2013-07-05 14:03:09");
    EXPECT_EQ(FormatIsoDate(0), "1899-12-30");
    // The fraction counts forward from midnight even below zero: day -1, then 0.25 * 24 = 6 hours.
    EXPECT_EQ(FormatIsoDateTime(-1.25), "1899-12-29 06:00:00");
    ASSERT_TRUE(TryEncodeDate(9999, 12, 31, day));
    EXPECT_EQ(FormatIsoDateTime(day + 0.99999999), "9999-12-31 23:59:59");
    EXPECT_EQ(FormatIsoDate(1e12), "");
}

TEST(DateTextTest, MillisecondsAreKeptAndRounded)
{
    TDateTime day = 0;
    ASSERT_TRUE(TryEncodeDate(2013, 7, 5, day));
    const auto at = [day](double seconds) { return day + seconds / 86400.0; };
    EXPECT_EQ(FormatIsoDateTimeMilliseconds(at(21 * 3600 + 4 * 60 + 25.332)),
              "2013-07-05 21:04:25.332");
    EXPECT_EQ(FormatIsoDateTimeMilliseconds(day), "2013-07-05 00:00:00.000");
    // 86399.9996 seconds round to 86400.000, so the carry must reach the date.
    EXPECT_EQ(FormatIsoDateTimeMilliseconds(at(86399.9996)), "2013-07-06 00:00:00.000");
    EXPECT_EQ(FormatIsoDateTimeMilliseconds(-1.25), "1899-12-29 06:00:00.000");
    EXPECT_EQ(FormatIsoDateTimeMilliseconds(1e12), "");
}

}  // namespace tessomar::core
