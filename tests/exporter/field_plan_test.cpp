/*
 * Checks how PlanFields turns SQL columns into table fields for a given level and code page. Names
 * are checked on a whole list, because a name depends on those planned before it. Types are
 * checked one column at a time from a table of cases.
 */
#include "exporter/field_plan.h"

#include <gtest/gtest.h>

namespace tessomar::exporter {
namespace {

using namespace core;

TEST(FieldPlanTest, NamesBecomeValidAndUnique)
{
    const std::vector<sql::TTableColumn> columns = {
        {"customer_name_1", sql::ckText, 5}, {"customer_name_2", sql::ckText, 5},
        {"2nd address", sql::ckText, 5},     {"Prezzo €", sql::ckDecimal, 8, 2},
        {"CUSTOMER_N", sql::ckText, 5},
    };
    // At level 4 names are cut to 10 characters: the first two columns both come to CUSTOMER_N, so
    // the second ends in 2, and the last column, whose own name is CUSTOMER_N, gets 3.
    const auto fields = PlanFields(columns, 4, 1252);
    const std::vector<std::string> expected = {"CUSTOMER_N", "CUSTOMER_2", "F2ND_ADDRE", "PREZZO__",
                                               "CUSTOMER_3"};
    ASSERT_EQ(fields.size(), expected.size());
    for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i].Def.Name, expected[i]);
    EXPECT_EQ(PlanFields(columns, 7, 1252)[0].Def.Name, "CUSTOMER_NAME_1");
}

TEST(FieldPlanTest, TypesHoldEveryValue)
{
    // A decimal too wide for 20 characters keeps its integer part: width 40 with 30 decimals
    // leaves 9 characters before the point, so 20 - 9 - 1 = 10 decimals remain; width 33 leaves 2,
    // hence 17.
    const struct {
        sql::TTableColumn Column;
        int Level;
        TCodePage CodePage;
        TFieldType Type;
        int Size;
        int Precision;
        bool TimestampAsText;
    } kCases[] = {
        {{"a", sql::ckText, 254}, 4, 1252, ftString, 254, 0, false},
        {{"a", sql::ckText, 255}, 4, 1252, ftMemo, 0, 0, false},
        {{"a", sql::ckText, 0}, 4, 1252, ftMemo, 0, 0, false},   // no value to measure
        {{"a", sql::ckText, 200}, 4, 932, ftMemo, 0, 0, false},  // two bytes a character
        {{"a", sql::ckInteger, 10}, 4, 1252, ftInteger, 10, 0, false},
        {{"a", sql::ckInteger, 11}, 4, 1252, ftLargeint, 11, 0, false},
        {{"a", sql::ckInteger, 20}, 4, 1252, ftLargeint, 20, 0, false},
        {{"a", sql::ckDecimal, 20, 2}, 4, 1252, ftFloat, 20, 2, false},
        // Too wide: the integer digits first, then the decimals that fit.
        {{"a", sql::ckDecimal, 40, 30}, 4, 1252, ftFloat, 20, 10, false},
        {{"a", sql::ckDecimal, 33, 30}, 4, 1252, ftFloat, 20, 17, false},
        {{"a", sql::ckTimestamp}, 3, 1252, ftString, 23, 0, true},
        {{"a", sql::ckTimestamp}, 7, 1252, ftDateTime, 0, 0, false},
        {{"a", sql::ckTimestamp}, 25, 1252, ftString, 23, 0, true},
        {{"a", sql::ckInteger, 10}, 30, 1252, ftLargeint, 10, 0, false},
        {{"a", sql::ckBinary}, 30, 1252, ftBlob, 0, 0, false},
    };
    for (const auto& c : kCases) {
        const TExportField field = PlanFields({c.Column}, c.Level, c.CodePage).front();
        // Only kind and width are traced, so the three timestamp cases are told apart by their
        // expected values.
        SCOPED_TRACE(std::to_string(c.Column.Kind) + " " + std::to_string(c.Column.Width));
        EXPECT_EQ(field.Def.DataType, c.Type);
        EXPECT_EQ(field.Def.Size, c.Size);
        EXPECT_EQ(field.Def.Precision, c.Precision);
        EXPECT_EQ(field.TimestampAsText, c.TimestampAsText);
    }
}

}  // namespace
}  // namespace tessomar::exporter
