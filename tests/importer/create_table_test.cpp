#include "importer/create_table.h"

#include <gtest/gtest.h>

namespace tessomar::importer {

using namespace core;
using sql::TDialect;

namespace {

// The defaults suit types that need no more than a length; binaryFloat separates a float stored in
// binary from one stored as digits, which get different column types.
TImportColumn Column(std::string name, TFieldType type, int length = 0, int decimals = 0,
                     bool binaryFloat = false)
{
    return {std::move(name), {type, length, decimals, binaryFloat}};
}

const std::vector<TImportColumn> kMixed = {
    Column("NAME", ftString, 254),   Column("QTY", ftInteger, 9),
    Column("PRICE", ftFloat, 10, 2), Column("RATE", ftFloat, 8, 0, true),
    Column("BORN", ftDate, 8),       Column("STAMP", ftDateTime, 8),
    Column("OK", ftBoolean, 1),      Column("NOTES", ftMemo, 10),
    Column("PIC", ftBlob, 10),       Column("CASH", ftCurrency, 8, 4),
    Column("BIG", ftLargeint, 20),   Column("SMALL", ftSmallint, 4),
};

}  // namespace

TEST(CreateTableTest, PostgreSQLGivesEveryFieldAColumn)
{
    // Schema and table are quoted separately at the dot, and names are put in lower case. The key
    // has no closing PRIMARY KEY line here, so the last field goes without a comma.
    const std::vector<std::string> expected = {
        "-- POSTGRESQL",
        "CREATE TABLE \"anagrafe\".\"clienti\" (",
        "\"idkey\" serial,",
        "\"name\" varchar(254),",
        "\"qty\" int,",
        "\"price\" numeric,",
        "\"rate\" double precision,",
        "\"born\" date,",
        "\"stamp\" timestamp(3),",
        "\"ok\" boolean,",
        "\"notes\" text,",
        "\"pic\" bytea,",
        "\"cash\" numeric(19,4),",
        "\"big\" numeric(20,0),",
        "\"small\" smallint",
        ")",
    };
    EXPECT_EQ(CreateTableLines(TDialect::sdPostgreSQL, "anagrafe.Clienti", kMixed), expected);
}

TEST(CreateTableTest, SqlServerKeepsCommasBeforeThePrimaryKey)
{
    // PRICE is 10 characters wide: 1234567890 needs ten integer digits and .123456789 nine
    // decimals, which together make decimal(19,9). Names keep their case, unlike in PostgreSQL.
    const std::vector<std::string> expected = {
        "-- MSSQL",
        "CREATE TABLE [Clienti] (",
        "[idkey] int IDENTITY(1,1),",
        "[NAME] nvarchar(254),",
        "[QTY] int,",
        "[PRICE] decimal(19,9),",
        "[RATE] float,",
        "[BORN] date,",
        "[STAMP] datetime2(3),",
        "[OK] bit,",
        "[NOTES] nvarchar(max),",
        "[PIC] varbinary(max),",
        "[CASH] decimal(19,4),",
        "[BIG] decimal(20,0),",
        "[SMALL] smallint,",
        "PRIMARY KEY ([idkey])",
        ")",
    };
    EXPECT_EQ(CreateTableLines(TDialect::sdMSSQL, "Clienti", kMixed), expected);
}

TEST(CreateTableTest, SQLiteAndEdgeCases)
{
    // ORDER is an SQL keyword, so the column works only because its name is quoted.
    EXPECT_EQ(CreateTableLines(TDialect::sdSQLite, "t", {Column("ORDER", ftString, 5)}),
              (std::vector<std::string>{"-- SQLITE", "CREATE TABLE \"t\" (",
                                        "\"idkey\" INTEGER PRIMARY KEY AUTOINCREMENT,",
                                        "\"ORDER\" TEXT", ")"}));
    // No field at all: the key line loses its comma.
    EXPECT_EQ(CreateTableLines(TDialect::sdPostgreSQL, "t", {}),
              (std::vector<std::string>{"-- POSTGRESQL", "CREATE TABLE \"t\" (", "\"idkey\" serial",
                                        ")"}));
    // Long texts and numbers wider than the servers allow still get a valid type.
    EXPECT_EQ(CreateTableLines(TDialect::sdMSSQL, "t", {Column("C", ftString, 65000)})[3],
              "[C] nvarchar(max),");
    // SQL Server allows at most 38 digits in a decimal, so the precision is capped and the scale
    // stays one below it.
    EXPECT_EQ(CreateTableLines(TDialect::sdMSSQL, "t", {Column("N", ftFloat, 60, 50)})[3],
              "[N] decimal(38,37),");
    // Numbers in digits get a type that holds every value their width can store: as many
    // integer digits as characters, and more decimals than declared.
    EXPECT_EQ(CreateTableLines(TDialect::sdMSSQL, "t", {Column("N", ftFloat, 5, 1)})[3],
              "[N] decimal(9,4),");
    // Any 18-digit integer fits in 64 bits, whose signed limit is about 9.22 * 10^18. The
    // 20-character BIG field above does not fit by width and gets decimal(20,0).
    EXPECT_EQ(CreateTableLines(TDialect::sdMSSQL, "t", {Column("N", ftLargeint, 18)})[3],
              "[N] bigint,");
}

// SQLite turns number text into a double, which holds 15 significant digits: numbers whose
// fractions may need more stay text, integers become integers.
TEST(CreateTableTest, SQLiteNumbersKeepEveryDigitTheFieldCanHold)
{
    struct Case {
        const char* Name;
        TImportColumn Field;
        const char* Type;
    };
    // The point takes one character of the width: 16 - 1 = 15 digits still fit a double, 17 - 1 =
    // 16 do not. A float field of no decimals is judged the same way, as its text may still hold a
    // point, while ftLargeint is known to hold 64-bit integers and becomes INTEGER at any width
    // tried here.
    const Case cases[] = {
        {"N(16,2) holds 15 digits with its point", Column("N", ftFloat, 16, 2), "NUMERIC"},
        {"N(17,2) holds 16", Column("N", ftFloat, 17, 2), "TEXT"},
        {"N(20,4)", Column("N", ftFloat, 20, 4), "TEXT"},
        {"N(20,0) holding more than 64 bits", Column("N", ftFloat, 20, 0), "TEXT"},
        {"N(12,0) holding a fraction", Column("N", ftFloat, 12, 0), "NUMERIC"},
        {"N(20,0) of 64-bit integers", Column("N", ftLargeint, 20), "INTEGER"},
        {"currency of 19 digits", Column("N", ftBCD, 8, 4), "TEXT"},
        {"a double", Column("N", ftFloat, 8, 0, true), "REAL"},
        {"a date-time, text with milliseconds", Column("N", ftDateTime, 8), "TEXT"},
    };
    for (const Case& c : cases) {
        // The expected line has no comma, because this is the only field and SQLite declares the
        // key on its own line.
        EXPECT_EQ(CreateTableLines(TDialect::sdSQLite, "t", {c.Field})[3],
                  "\"N\" " + std::string(c.Type))
            << c.Name;
    }
}

}  // namespace tessomar::importer
