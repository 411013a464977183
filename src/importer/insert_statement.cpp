/*
 * Writes an INSERT statement as lines of text, with the values spelled out as literals of the
 * dialect. InsertStatementLines quotes the names, passes each value through ValueLiteral and puts
 * one entry on a line. Columns and values correspond by position, so both must come in the same
 * order.
 */
#include "importer/insert_statement.h"

#include "core/text.h"
#include "importer/summary.h"

namespace tessomar::importer {

namespace {

std::string Hex(std::string_view bytes)
{
    std::string hex;
    hex.reserve(bytes.size() * 2);
    core::AppendHex(bytes, hex);
    return hex;
}

// Drops the comma after the last entry of a list.
void DropTrailingComma(std::vector<std::string>& lines)
{
    // The test for a comma matters for an empty list: the last line is then the one with the
    // opening parenthesis, which must stay whole.
    if (!lines.empty() && lines.back().ends_with(',')) lines.back().pop_back();
}

}  // namespace

std::string ValueLiteral(sql::TDialect dialect, const sql::TSqlValue& value)
{
    using TKind = sql::TSqlValue::TKind;
    switch (value.Kind) {
        case TKind::vkNull:
            return "NULL";
        case TKind::vkText:
            // Without the N prefix SQL Server reads the literal in the database's code page and
            // loses characters outside it.
            return (dialect == sql::TDialect::sdMSSQL ? "N" : "") + sql::QuoteLiteral(value.Data);
        case TKind::vkBinary:
            // The bytes 01 20 become '\x0120' for PostgreSQL, 0x0120 for SQL Server and X'0120'
            // for SQLite.
            switch (dialect) {
                case sql::TDialect::sdPostgreSQL:
                    return "'\\x" + Hex(value.Data) + "'";
                case sql::TDialect::sdMSSQL:
                    return "0x" + Hex(value.Data);
                case sql::TDialect::sdSQLite:
                    return "X'" + Hex(value.Data) + "'";
            }
    }
    return "NULL";
}

std::vector<std::string> InsertStatementLines(sql::TDialect dialect, std::string_view table,
                                              const std::vector<std::string>& columns,
                                              std::span<const sql::TSqlValue> values)
{
    std::vector<std::string> lines;
    lines.push_back("insert into " + sql::QuoteIdentifier(dialect, table) + " ( ");
    for (const auto& column : columns) lines.push_back(sql::QuoteColumnName(dialect, column) + ",");
    DropTrailingComma(lines);
    lines.emplace_back(")");
    lines.emplace_back("values ( ");
    for (const auto& value : values) lines.push_back(ValueLiteral(dialect, value) + ",");
    DropTrailingComma(lines);
    lines.emplace_back(")");
    return lines;
}

}  // namespace tessomar::importer
