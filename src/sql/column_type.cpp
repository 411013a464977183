#include "sql/column_type.h"

namespace tessomar::sql {

namespace {

using namespace core;

// SQL Server keeps at most 4000 UTF-16 units in a sized nvarchar.
constexpr int kMaxSizedNVarchar = 4000;
// numeric/decimal precision is at most 38 on both servers.
constexpr int kMaxNumericPrecision = 38;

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
        case TKind::ckText:
            return "varchar(" + std::to_string(spec.Length) + ")";
        case TKind::ckSmallInt:
            return "smallint";
        case TKind::ckInt:
            return "int";
        case TKind::ckBigInt:
            return "bigint";
        case TKind::ckDecimal:
            return Decimal("numeric", spec);
        case TKind::ckDouble:
            return "double precision";
        case TKind::ckMoney:
            return "numeric(19,4)";
        case TKind::ckDate:
            return "date";
        case TKind::ckDateTime:
            return "timestamp";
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
                       : "nvarchar(" + std::to_string(spec.Length) + ")";
        case TKind::ckSmallInt:
            return "smallint";
        case TKind::ckInt:
            return "int";
        case TKind::ckBigInt:
            return "bigint";
        case TKind::ckDecimal:
            return Decimal("decimal", spec);
        case TKind::ckDouble:
            return "float";
        case TKind::ckMoney:
            return "decimal(19,4)";
        case TKind::ckDate:
            return "date";
        case TKind::ckDateTime:
            return "datetime2(0)";
        case TKind::ckBoolean:
            return "bit";
        case TKind::ckMemo:
            return "nvarchar(max)";
        case TKind::ckBinary:
            return "varbinary(max)";
    }
    return "nvarchar(max)";
}

std::string SQLiteType(TKind kind)
{
    switch (kind) {
        case TKind::ckSmallInt:
        case TKind::ckInt:
        case TKind::ckBigInt:
        case TKind::ckBoolean:
            return "INTEGER";
        case TKind::ckDecimal:
        case TKind::ckMoney:
            return "NUMERIC";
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
