#include "core/float_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace tessomar::core {

struct GeneralCase {
    double Value;
    int Digits;
    const char* Text;
};

class FloatFormatTest : public ::testing::TestWithParam<GeneralCase> {};

TEST_P(FloatFormatTest, GeneralForm)
{
    EXPECT_EQ(FormatFloatGeneral(GetParam().Value, GetParam().Digits), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FloatFormatTest,
    ::testing::Values(
        GeneralCase{100, 15, "100"}, GeneralCase{1.5, 15, "1.5"}, GeneralCase{0.1, 15, "0.1"},
        GeneralCase{2.675, 15, "2.675"}, GeneralCase{0.00001, 15, "0.00001"},
        GeneralCase{0.000001, 15, "1E-6"}, GeneralCase{-0.00000025, 15, "-2.5E-7"},
        GeneralCase{123456789012345.0, 15, "123456789012345"}, GeneralCase{1e15, 15, "1E15"},
        GeneralCase{1e20, 15, "1E20"}, GeneralCase{0.0, 15, "0"}, GeneralCase{-0.0, 15, "0"},
        GeneralCase{-12.5, 15, "-12.5"}, GeneralCase{12.5, 19, "12.5"}, GeneralCase{3.0, 19, "3"}));

// A decimal text as sign, significant digits without leading or trailing zeros, and the
// power of ten of the first of them: "-0.0250" and "-2.5E-2" give "-25e-2".
std::string Canonical(const std::string& text)
{
    const bool negative = text[0] == '-';
    std::string digits;
    int point = -1;
    std::size_t i = negative ? 1 : 0;
    for (; i < text.size() && text[i] != 'E' && text[i] != 'e'; ++i) {
        if (text[i] == '.')
            point = static_cast<int>(digits.size());
        else
            digits += text[i];
    }
    int exponent = i < text.size() ? std::stoi(text.substr(i + 1)) : 0;
    exponent += (point < 0 ? static_cast<int>(digits.size()) : point) - 1;
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos) return "0";
    exponent -= static_cast<int>(first);
    digits = digits.substr(first, digits.find_last_not_of('0') - first + 1);
    return (negative ? "-" : "") + digits + "e" + std::to_string(exponent);
}

// The C library's rounding to the same number of significant digits.
std::string Reference(double value, int digits)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*E", digits - 1, value);
    return Canonical(text);
}

// Decimal values as tables store them, and arbitrary bit patterns, at every precision: the
// digits are those of the C library's rounding.
TEST(FloatFormatTest, AgreesWithTheCLibraryRounding)
{
    std::mt19937_64 random(7);
    for (int i = 0; i < 200000; ++i) {
        const auto draw = [&](std::uint64_t below) {
            return static_cast<double>(random() % below);
        };
        double value = 0;
        switch (i % 4) {
            case 0:
                value = (draw(2000000001) - 1000000000) / 100;
                break;
            case 1:
                value = draw(100000000) * std::pow(10.0, i % 40 - 20);
                break;
            case 2:
                value = draw(1000000) / 3;
                break;
            default:
                value = std::bit_cast<double>(random());
                break;
        }
        if (!std::isfinite(value)) continue;
        const int digits = 1 + i % 17;
        ASSERT_EQ(Canonical(FormatFloatGeneral(value, digits)), Reference(value, digits))
            << value << " with " << digits << " digits";
    }
}

}  // namespace tessomar::core
