#include "sql/column_type.h"

namespace tessomar::sql {

namespace {

using namespace core;

// SQL Server keeps at most 4000 UTF-16 units in a sized nvarchar.
constexpr int kMaxSizedNVarchar = 4000;
// numeric/decimal precision is at most 38 on both servers.
constexpr int kMaxNumericPrecision = 38;

enum class TKind {
    kText,
    kSmallInt,
    kInt,
    kBigInt,
    kDecimal,
    kDouble,
    kMoney,
    kDate,
    kDateTime,
    kBoolean,
    kMemo,
    kBinary
};

TKind KindOf(const TColumnSpec& spec)
{
    switch (spec.DataType) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
            return TKind::kText;
        case ftSmallint:
            return TKind::kSmallInt;
        case ftInteger:
        case ftWord:
        case ftAutoInc:
            return TKind::kInt;
        case ftLargeint:
            return TKind::kBigInt;
        case ftFloat:
            return spec.BinaryFloat ? TKind::kDouble : TKind::kDecimal;
        case ftCurrency:
        case ftBCD:
            return TKind::kMoney;
        case ftDate:
            return TKind::kDate;
        case ftDateTime:
            return TKind::kDateTime;
        case ftBoolean:
            return TKind::kBoolean;
        case ftBlob:
        case ftGraphic:
        case ftDBaseOle:
        case ftBytes:
        case ftVarBytes:
            return TKind::kBinary;
        case ftMemo:
        case ftUnknown:
            break;
    }
    return TKind::kMemo;
}

std::string Decimal(const char* name, const TColumnSpec& spec)
{
    // A length of digits with no room for the decimals still needs a valid precision.
    int precision = spec.Length > 0 ? spec.Length : kMaxNumericPrecision;
    if (precision > kMaxNumericPrecision) precision = kMaxNumericPrecision;
    int scale = spec.Decimals < 0 ? 0 : spec.Decimals;
    if (scale > precision) scale = precision;
    return std::string(name) + "(" + std::to_string(precision) + "," + std::to_string(scale) + ")";
}

std::string PostgreSQLType(TKind kind, const TColumnSpec& spec)
{
    switch (kind) {
        case TKind::kText:
            return "varchar(" + std::to_string(spec.Length) + ")";
        case TKind::kSmallInt:
            return "smallint";
        case TKind::kInt:
            return "int";
        case TKind::kBigInt:
            return "bigint";
        case TKind::kDecimal:
            return Decimal("numeric", spec);
        case TKind::kDouble:
            return "double precision";
        case TKind::kMoney:
            return "numeric(19,4)";
        case TKind::kDate:
            return "date";
        case TKind::kDateTime:
            return "timestamp";
        case TKind::kBoolean:
            return "boolean";
        case TKind::kMemo:
            return "text";
        case TKind::kBinary:
            return "bytea";
    }
    return "text";
}

std::string MSSQLType(TKind kind, const TColumnSpec& spec)
{
    switch (kind) {
        case TKind::kText:
            return spec.Length > kMaxSizedNVarchar
                       ? "nvarchar(max)"
                       : "nvarchar(" + std::to_string(spec.Length) + ")";
        case TKind::kSmallInt:
            return "smallint";
        case TKind::kInt:
            return "int";
        case TKind::kBigInt:
            return "bigint";
        case TKind::kDecimal:
            return Decimal("decimal", spec);
        case TKind::kDouble:
            return "float";
        case TKind::kMoney:
            return "decimal(19,4)";
        case TKind::kDate:
            return "date";
        case TKind::kDateTime:
            return "datetime2(0)";
        case TKind::kBoolean:
            return "bit";
        case TKind::kMemo:
            return "nvarchar(max)";
        case TKind::kBinary:
            return "varbinary(max)";
    }
    return "nvarchar(max)";
}

std::string SQLiteType(TKind kind)
{
    switch (kind) {
        case TKind::kSmallInt:
        case TKind::kInt:
        case TKind::kBigInt:
        case TKind::kBoolean:
            return "INTEGER";
        case TKind::kDecimal:
        case TKind::kMoney:
            return "NUMERIC";
        case TKind::kDouble:
            return "REAL";
        case TKind::kBinary:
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
            return SQLiteType(kind);
    }
    return "TEXT";
}

std::string KeyColumnDefinition(TDialect dialect)
{
    switch (dialect) {
        case TDialect::sdPostgreSQL:
            return QuoteIdentifier(dialect, "idkey") + " serial primary key";
        case TDialect::sdMSSQL:
            return QuoteIdentifier(dialect, "idkey") + " int IDENTITY(1,1)";
        case TDialect::sdSQLite:
            return QuoteIdentifier(dialect, "idkey") + " INTEGER PRIMARY KEY AUTOINCREMENT";
    }
    return {};
}

}  // namespace tessomar::sql
