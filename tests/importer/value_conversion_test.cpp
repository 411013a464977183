/*
 * Checks how typed field values become SQL values and how those become literals in an insert
 * statement. The conversion tests feed a value and a column type to a TValueConverter, built for
 * one dialect and one source code page, and compare the resulting text. The insert test starts
 * from ready TSqlValue objects instead, so a failure there does not involve the converter. No
 * state is shared between the tests.
 */
#include "importer/value_conversion.h"

#include <gtest/gtest.h>

#include "core/date_time.h"
#include "importer/insert_statement.h"

namespace tessomar::importer {

using namespace core;
using sql::TDialect;
using sql::TSqlValue;

namespace {

// The name, 10 and 2 are the same for each type, so results differ by type alone.
TImportColumn Column(TFieldType type) { return {"F", {type, 10, 2, false}}; }

// Makes null visible, since a null and an empty string must not compare equal here.
std::string TextOf(const TSqlValue& value) { return value.IsNull() ? "<null>" : value.Data; }

}  // namespace

TEST(ValueConversionTest, TextForms)
{
    TValueConverter converter(TDialect::sdPostgreSQL, 0);
    TDateTime july5 = 0;
    ASSERT_TRUE(TryEncodeDate(2013, 7, 5, july5));
    struct Case {
        dataset::TFieldValue Value;
        TFieldType Type;
        const char* Text;
    };
    // An absent value becomes empty text or 0 for two types and null for the other four. Dates
    // count days from 1899-12-30 with the time as the day's fraction: 0.5 is noon, and 75865.332 /
    // 86400 must come back as 21:04:25.332 despite binary rounding.
    const Case cases[] = {
        {std::monostate{}, ftString, ""},
        {std::monostate{}, ftInteger, "0"},
        {std::monostate{}, ftSmallint, "<null>"},
        {std::monostate{}, ftFloat, "<null>"},
        {std::monostate{}, ftDate, "<null>"},
        {std::monostate{}, ftBoolean, "<null>"},
        {std::string("O'Neil"), ftString, "O'Neil"},
        {std::string("C:\\dati\\x"), ftString, "C:\\dati\\x"},
        {std::int64_t{-42}, ftInteger, "-42"},
        {2.675, ftFloat, "2.675"},
        {0.000001, ftFloat, "1E-6"},
        {12.5, ftBCD, "12.5"},
        {-0.0001, ftCurrency, "-0.0001"},
        {3.0, ftCurrency, "3"},
        {july5, ftDate, "2013-07-05"},
        {0.0, ftDate, "1899-12-30"},
        {july5 + 0.5, ftDateTime, "2013-07-05 12:00:00.000"},
        {july5 + (21 * 3600 + 4 * 60 + 25.332) / 86400, ftDateTime, "2013-07-05 21:04:25.332"},
        {true, ftBoolean, "True"},
        {false, ftBoolean, "False"},
        {std::string("riga 1\r\nriga 2"), ftMemo, "riga 1\r\nriga 2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextOf(converter.Convert(c.Value, Column(c.Type))), c.Text) << c.Text;
    }
}

TEST(ValueConversionTest, TextIsConvertedBinaryIsNot)
{
    TValueConverter cyrillic(TDialect::sdPostgreSQL, 866);
    EXPECT_EQ(cyrillic.Convert(std::string("\x8f\xe0\xa8\xa2\xa5\xe2"), Column(ftString)).Data,
              "Привет");
    // The length is passed because the first byte is NUL, which would otherwise end the literal.
    const auto blob = cyrillic.Convert(std::string("\x00\x8f\xff", 3), Column(ftBlob));
    EXPECT_EQ(blob.Kind, TSqlValue::TKind::vkBinary);
    EXPECT_EQ(blob.Data, std::string("\x00\x8f\xff", 3));

    TValueConverter western(TDialect::sdSQLite, 1252);
    EXPECT_EQ(western.Convert(std::string("citt\xe0"), Column(ftMemo)).Data, "città");
    EXPECT_EQ(western.Convert(true, Column(ftBoolean)).Data, "1");
}

TEST(InsertStatementTest, LiteralsPerDialect)
{
    const std::vector<TSqlValue> values = {TSqlValue::Text("O'Neil"), TSqlValue::Null(),
                                           TSqlValue::Binary("\x01\xab")};
    // PostgreSQL names come out in lower case inside quotes.
    EXPECT_EQ(InsertStatementLines(TDialect::sdPostgreSQL, "T", {"A", "B", "C"}, values),
              (std::vector<std::string>{"insert into \"t\" ( ", "\"a\",", "\"b\",", "\"c\"", ")",
                                        "values ( ", "'O''Neil',", "NULL,", "'\\x01ab'", ")"}));
    EXPECT_EQ(ValueLiteral(TDialect::sdMSSQL, values[0]), "N'O''Neil'");
    EXPECT_EQ(ValueLiteral(TDialect::sdMSSQL, values[2]), "0x01ab");
    EXPECT_EQ(ValueLiteral(TDialect::sdSQLite, values[2]), "X'01ab'");
}

}  // namespace tessomar::importer
