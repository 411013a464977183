#include "sql/column_type.h"

#include <algorithm>

namespace tessomar::sql {

namespace {

using namespace core;

// SQL Server keeps at most 4000 UTF-16 units in a sized nvarchar.
constexpr int kMaxSizedNVarchar = 4000;
// numeric/decimal precision is at most 38 on both servers.
constexpr int kMaxNumericPrecision = 38;
// The surrogate key every imported table has.
constexpr char kKeyColumn[] = "idkey";

// 19 digits can stand for more than the largest 64-bit integer.
constexpr int kDigitsBeyondBigInt = 19;
// SQLite keeps a number written with a fraction as a double, which carries 15 significant
// digits: text with more loses its last ones on the way in.
constexpr int kSQLiteRealDigits = 15;

enum class TKind {
    ckText,
    ckSmallInt,
    ckInt,
    ckBigInt,
    ckDecimal,
    ckDouble,
    ckMoney,
    ckDate,
    ckDateTime,
    ckBoolean,
    ckMemo,
    ckBinary
};

TKind KindOf(const TColumnSpec& spec)
{
    switch (spec.DataType) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
            return TKind::ckText;
        case ftSmallint:
            return TKind::ckSmallInt;
        case ftInteger:
        case ftWord:
        case ftAutoInc:
            return TKind::ckInt;
        case ftLargeint:
            return TKind::ckBigInt;
        case ftFloat:
            return spec.BinaryFloat ? TKind::ckDouble : TKind::ckDecimal;
        case ftCurrency:
        case ftBCD:
            return TKind::ckMoney;
        case ftDate:
            return TKind::ckDate;
        case ftDateTime:
            return TKind::ckDateTime;
        case ftBoolean:
            return TKind::ckBoolean;
        case ftBlob:
        case ftGraphic:
        case ftDBaseOle:
        case ftBytes:
        case ftVarBytes:
            return TKind::ckBinary;
        case ftMemo:
        case ftUnknown:
            break;
    }
    return TKind::ckMemo;
}

// The length of a sized text column: servers refuse a length of 0, and a text field of
// no length holds only the empty text, which a column of 1 takes too.
int TextLength(const TColumnSpec& spec) { return std::max(spec.Length, 1); }

// A decimal type for numbers stored as Length characters: they may hold up to Length integer
// digits and, whatever decimals the field declares, up to Length - 1 decimals ("1.234" in
// a field of 5 with 1 decimal). Within the 38 digits the servers allow, the declared
// decimals come first, then the integer digits, then the further decimals.
std::string WideDecimal(const TColumnSpec& spec)
{
    const int length = std::max(spec.Length, 1);
    const int declared = std::clamp(spec.Decimals, 0, kMaxNumericPrecision - 1);
    const int integers = std::min(length, kMaxNumericPrecision - declared);
    const int further =
        std::max(0, std::min(length - 1 - declared, kMaxNumericPrecision - integers - declared));
    const int scale = declared + further;
    return "decimal(" + std::to_string(integers + scale) + "," + std::to_string(scale) + ")";
}

// Integers of a width that may hold more than 64 bits take a decimal type of that width.
std::string BigInt(const char* decimal, const TColumnSpec& spec)
{
    if (spec.Length < kDigitsBeyondBigInt) return "bigint";
    return std::string(decimal) + "(" +
           std::to_string(std::min(spec.Length, kMaxNumericPrecision)) + ",0)";
}

std::string PostgreSQLType(TKind kind, const TColumnSpec& spec)
{
    switch (kind) {
        case TKind::ckText:
            return "varchar(" + std::to_string(TextLength(spec)) + ")";
        case TKind::ckSmallInt:
            return "smallint";
        case TKind::ckInt:
            return "int";
        case TKind::ckBigInt:
            return BigInt("numeric", spec);
        case TKind::ckDecimal:
            // Unconstrained: every value the field can store, with the decimals it was stored with.
            return "numeric";
        case TKind::ckDouble:
            return "double precision";
        case TKind::ckMoney:
            return "numeric(19,4)";
        case TKind::ckDate:
            return "date";
        case TKind::ckDateTime:
            return "timestamp(3)";
        case TKind::ckBoolean:
            return "boolean";
        case TKind::ckMemo:
            return "text";
        case TKind::ckBinary:
            return "bytea";
    }
    return "text";
}

std::string MSSQLType(TKind kind, const TColumnSpec& spec)
{
    switch (kind) {
        case TKind::ckText:
            return spec.Length > kMaxSizedNVarchar
                       ? "nvarchar(max)"
                       : "nvarchar(" + std::to_string(TextLength(spec)) + ")";
        case TKind::ckSmallInt:
            return "smallint";
        case TKind::ckInt:
            return "int";
        case TKind::ckBigInt:
            return BigInt("decimal", spec);
        case TKind::ckDecimal:
            return WideDecimal(spec);
        case TKind::ckDouble:
            return "float";
        case TKind::ckMoney:
            return "decimal(19,4)";
        case TKind::ckDate:
            return "date";
        case TKind::ckDateTime:
            return "datetime2(3)";
        case TKind::ckBoolean:
            return "bit";
        case TKind::ckMemo:
            return "nvarchar(max)";
        case TKind::ckBinary:
            return "varbinary(max)";
    }
    return "nvarchar(max)";
}

// A NUMERIC column turns text into an integer (exact up to 64 bits) or a double. Numbers in
// digits whose fractions may have more digits than a double holds (the point taking one of
// the field's characters), and currency (19 digits), go to a TEXT column instead, which
// keeps them as written.
std::string SQLiteNumber(TKind kind, const TColumnSpec& spec)
{
    if (kind == TKind::ckMoney || spec.Length - 1 > kSQLiteRealDigits) return "TEXT";
    return "NUMERIC";
}

std::string SQLiteType(TKind kind, const TColumnSpec& spec)
{
    switch (kind) {
        case TKind::ckSmallInt:
        case TKind::ckInt:
        case TKind::ckBigInt:
        case TKind::ckBoolean:
            return "INTEGER";
        case TKind::ckDecimal:
        case TKind::ckMoney:
            return SQLiteNumber(kind, spec);
        case TKind::ckDouble:
            return "REAL";
        case TKind::ckBinary:
            return "BLOB";
        default:
            return "TEXT";
    }
}

}  // namespace

std::string ColumnType(TDialect dialect, const TColumnSpec& spec)
{
    const TKind kind = KindOf(spec);
    switch (dialect) {
        case TDialect::sdPostgreSQL:
            return PostgreSQLType(kind, spec);
        case TDialect::sdMSSQL:
            return MSSQLType(kind, spec);
        case TDialect::sdSQLite:
            return SQLiteType(kind, spec);
    }
    return "TEXT";
}

std::string KeyColumnDefinition(TDialect dialect)
{
    switch (dialect) {
        case TDialect::sdPostgreSQL:
            return QuoteIdentifier(dialect, kKeyColumn) + " serial";
        case TDialect::sdMSSQL:
            return QuoteIdentifier(dialect, kKeyColumn) + " int IDENTITY(1,1)";
        case TDialect::sdSQLite:
            return QuoteIdentifier(dialect, kKeyColumn) + " INTEGER PRIMARY KEY AUTOINCREMENT";
    }
    return {};
}

bool KeyAddedAfterLoad(TDialect dialect) { return dialect == TDialect::sdPostgreSQL; }

std::vector<std::string> AddKeyStatements(TDialect dialect, std::string_view table)
{
    if (!KeyAddedAfterLoad(dialect)) return {};
    const std::string quoted = QuoteIdentifier(dialect, table);
    const std::string key = QuoteIdentifier(dialect, kKeyColumn);
    return {"ALTER TABLE " + quoted + " ADD PRIMARY KEY (" + key + ")",
            "SELECT setval(pg_get_serial_sequence(" + QuoteLiteral(quoted) + ", '" + kKeyColumn +
                "'), coalesce(max(" + key + "), 0) + 1, false) FROM " + quoted};
}

std::string MissingKeyQuery(TDialect dialect, std::string_view table)
{
    if (!KeyAddedAfterLoad(dialect)) return {};
    const std::string quoted = QuoteLiteral(QuoteIdentifier(dialect, table));
    return "SELECT 1 WHERE EXISTS (SELECT 1 FROM pg_attribute WHERE attrelid = to_regclass(" +
           quoted + ") AND attname = '" + kKeyColumn +
           "' AND NOT attisdropped) AND NOT EXISTS (SELECT 1 FROM pg_index WHERE indrelid = "
           "to_regclass(" +
           quoted + ") AND indisprimary)";
}

}  // namespace tessomar::sql
