#include "core/float_format.h"

#include <gtest/gtest.h>

namespace tessomar::core {

struct GeneralCase {
    double value;
    int digits;
    const char* text;
};

class FloatFormatTest : public ::testing::TestWithParam<GeneralCase> {};

TEST_P(FloatFormatTest, GeneralForm)
{
    EXPECT_EQ(FormatFloatGeneral(GetParam().value, GetParam().digits), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FloatFormatTest,
    ::testing::Values(GeneralCase{100, 15, "100"}, GeneralCase{1.5, 15, "1.5"},
                      GeneralCase{0.1, 15, "0.1"}, GeneralCase{2.675, 15, "2.675"},
                      GeneralCase{0.00001, 15, "0.00001"}, GeneralCase{0.000001, 15, "1E-6"},
                      GeneralCase{-0.00000025, 15, "-2.5E-7"},
                      GeneralCase{123456789012345.0, 15, "123456789012345"},
                      GeneralCase{1e15, 15, "1E15"}, GeneralCase{1e20, 15, "1E20"},
                      GeneralCase{0.0, 15, "0"}, GeneralCase{-0.0, 15, "0"},
                      GeneralCase{-12.5, 15, "-12.5"}, GeneralCase{12.5, 19, "12.5"},
                      GeneralCase{3.0, 19, "3"}));

}  // namespace tessomar::core
