/*
 * Turns a table name and its columns into a CREATE TABLE statement held as separate lines. The
 * comment line, the opening and the key come first. Each column then adds a line ending in a
 * comma, and the closing depends on the dialect.
 */
#include "importer/create_table.h"

namespace tessomar::importer {

namespace {

std::string_view DialectComment(sql::TDialect dialect)
{
    switch (dialect) {
        case sql::TDialect::sdPostgreSQL:
            return "-- POSTGRESQL";
        case sql::TDialect::sdMSSQL:
            return "-- MSSQL";
        case sql::TDialect::sdSQLite:
            return "-- SQLITE";
    }
    return "--";
}

}  // namespace

std::vector<std::string> CreateTableLines(sql::TDialect dialect, std::string_view table,
                                          const std::vector<TImportColumn>& columns)
{
    std::vector<std::string> lines;
    lines.emplace_back(DialectComment(dialect));
    lines.push_back("CREATE TABLE " + sql::QuoteIdentifier(dialect, table) + " (");
    lines.push_back(sql::KeyColumnDefinition(dialect) + ",");
    for (const auto& column : columns) {
        lines.push_back(sql::QuoteColumnName(dialect, column.Name) + " " +
                        sql::ColumnType(dialect, column.Spec) + ",");
    }
    // SQL Server gets its key constraint as a last entry, so the comma before it stays. With no
    // columns, the other dialects trim the key line's comma instead.
    if (dialect == sql::TDialect::sdMSSQL) {
        lines.push_back("PRIMARY KEY (" + sql::QuoteColumnName(dialect, "idkey") + ")");
    } else {
        lines.back().pop_back();  // the comma after the last column
    }
    lines.emplace_back(")");
    return lines;
}

}  // namespace tessomar::importer
