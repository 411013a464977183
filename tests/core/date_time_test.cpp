/*
 * Checks the calendar arithmetic under the date values: dates to day numbers and back, and
 * TDateTime values split into a day and the milliseconds since its midnight. A few known dates fix
 * the origin, and a walk over the whole range then shows that no day is skipped or doubled. The
 * rest covers the limits of valid dates and times, and the clock.
 */
#include "core/date_time.h"

#include <gtest/gtest.h>

#include <limits>

namespace tessomar::core {
namespace {

TEST(DateTimeTest, KnownDayNumbers)
{
    struct Case {
        TDate Date;
        std::int32_t DayNumber;
    };
    // Day 1 is 1 January of year 1, and kDateDelta is the day number of 30 December 1899, the zero
    // of TDateTime.
    for (const Case& c : {Case{{1, 1, 1}, 1}, Case{{1899, 12, 30}, kDateDelta},
                          Case{{1970, 1, 1}, 719163}, Case{{2000, 1, 1}, 730120},
                          Case{{2024, 2, 29}, 738945}, Case{{9999, 12, 31}, kMaxDayNumber}}) {
        EXPECT_EQ(DateToDayNumber(c.Date), c.DayNumber) << c.Date.Year;
        TDate back;
        ASSERT_TRUE(DayNumberToDate(c.DayNumber, back));
        EXPECT_EQ(back.Year, c.Date.Year);
        EXPECT_EQ(back.Month, c.Date.Month);
        EXPECT_EQ(back.Day, c.Date.Day);
    }
    // Julian day of 1 January 2000 is 2451545.
    EXPECT_EQ(DateToDayNumber({2000, 1, 1}) + kJulianDayDelta, 2451545);
}

TEST(DateTimeTest, EveryDayRoundTrips)
{
    TDate previous;
    ASSERT_TRUE(DayNumberToDate(kMinDayNumber, previous));
    for (std::int32_t n = kMinDayNumber + 1; n <= kMaxDayNumber; ++n) {
        TDate date;
        ASSERT_TRUE(DayNumberToDate(n, date));
        ASSERT_TRUE(IsValidDate(date.Year, date.Month, date.Day)) << n;
        ASSERT_EQ(DateToDayNumber(date), n);
        // Within a month the day rises by one, and otherwise it starts again at 1. The assertions
        // end the test at the first wrong day instead of reporting millions after it.
        ASSERT_TRUE(date.Day == previous.Day + 1 || date.Day == 1) << n;
        previous = date;
    }
    TDate date;
    EXPECT_FALSE(DayNumberToDate(0, date));
    EXPECT_FALSE(DayNumberToDate(kMaxDayNumber + 1, date));
}

TEST(DateTimeTest, Validity)
{
    EXPECT_TRUE(IsValidDate(2000, 2, 29));
    // 1900 divides by 100 but not by 400, so it has no 29 February, while 2000 has one.
    EXPECT_FALSE(IsValidDate(1900, 2, 29));
    EXPECT_FALSE(IsValidDate(2023, 2, 29));
    EXPECT_FALSE(IsValidDate(0, 1, 1));
    EXPECT_FALSE(IsValidDate(10000, 1, 1));
    EXPECT_FALSE(IsValidDate(2023, 4, 31));
    EXPECT_FALSE(IsValidDate(2023, 13, 1));
    EXPECT_TRUE(IsValidTime(23, 59, 59, 999));
    EXPECT_FALSE(IsValidTime(24, 0, 0, 0));
    EXPECT_FALSE(IsValidTime(0, 60, 0, 0));
}

TEST(DateTimeTest, TimeStampsOnBothSidesOfTheOrigin)
{
    struct Case {
        TDateTime Value;
        TTimeStamp Stamp;
    };
    // For 36526.5 the time is 0.5 * 86400000 = 43200000 and the date is 36526 + kDateDelta =
    // 730120. For -1.25 the day is one before the origin and the time is 0.25 * 86400000 =
    // 21600000.
    for (const Case& c :
         {Case{0.0, {0, kDateDelta}}, Case{36526.5, {43200000, 730120}},
          Case{-1.25, {21600000, kDateDelta - 1}}, Case{-0.25, {21600000, kDateDelta}}}) {
        TTimeStamp stamp;
        ASSERT_TRUE(DateTimeToTimeStamp(c.Value, stamp)) << c.Value;
        EXPECT_EQ(stamp.Date, c.Stamp.Date) << c.Value;
        EXPECT_EQ(stamp.Time, c.Stamp.Time) << c.Value;
        // A stamp cannot tell -0.25 from 0.25, as both are six hours into the origin's day, so
        // this value has no way back.
        if (c.Value != -0.25) {
            EXPECT_DOUBLE_EQ(TimeStampToDateTime(stamp), c.Value);
        }
    }
    TTimeStamp stamp;
    EXPECT_FALSE(DateTimeToTimeStamp(1e300, stamp));
    EXPECT_FALSE(DateTimeToTimeStamp(std::numeric_limits<double>::quiet_NaN(), stamp));

    const TTime time = DecodeTime(36526.0 + (13 * 3600 + 14 * 60 + 15) / 86400.0);
    EXPECT_EQ(time.Hour, 13);
    EXPECT_EQ(time.Minute, 14);
    EXPECT_EQ(time.Second, 15);
    EXPECT_EQ(time.MSec, 0);
}

TEST(DateTimeTest, TodayIsAValidDate)
{
    TDate date;
    ASSERT_TRUE(DecodeDate(Today(), date));
    EXPECT_GE(date.Year, 2020);
}

}  // namespace
}  // namespace tessomar::core
