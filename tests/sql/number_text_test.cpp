/*
 * Feeds number spellings to the text converter and checks for plain decimal digits or no result,
 * then checks how the digits of a plain number are counted.
 */
#include "sql/number_text.h"

#include <gtest/gtest.h>

namespace tessomar::sql {
namespace {

TEST(NumberTextTest, ExponentsBecomePlainDigits)
{
    const struct {
        const char* Number;
        const char* Plain;  // null: no number a field can hold
    } kCases[] = {
        {"12.50", "12.50"},
        {"-007.5", "-7.5"},
        {"+3", "3"},
        {".5", "0.5"},
        {"1.5e-07", "0.00000015"},
        {"-1e-30", "-0.000000000000000000000000000001"},
        {"1e+20", "100000000000000000000"},
        {"1.2345E3", "1234.5"},
        {"-0.0", "0.0"},
        {"NaN", nullptr},
        {"-Infinity", nullptr},
        {"1e5000", nullptr},
        {"12a", nullptr},
        {"", nullptr},
    };
    for (const auto& c : kCases) {
        const auto plain = PlainDecimalText(c.Number);
        // The marker stands for a missing result on both sides, so a null expectation compares as
        // text too.
        EXPECT_EQ(plain.value_or("<none>"), c.Plain ? c.Plain : "<none>") << c.Number;
    }
    // Trailing zeros count: 500 gives three decimals, and the sign is kept apart from the four
    // integer digits.
    const TDecimalShape shape = ShapeOf("-1234.500");
    EXPECT_EQ(shape.Integers, 4);
    EXPECT_EQ(shape.Decimals, 3);
    EXPECT_TRUE(shape.Negative);
}

}  // namespace
}  // namespace tessomar::sql
