#include "importer/identifier.h"

#include <algorithm>
#include <string>

#include "core/text.h"

namespace tessomar::importer {

namespace {

// The schemas of the session's temporary tables, in upper case: PostgreSQL's pg_temp
// stands for the session's own pg_temp_N.
constexpr std::string_view kSQLiteTemporarySchema = "TEMP";
constexpr std::string_view kPostgreSQLTemporarySchema = "PG_TEMP";
constexpr std::string_view kPostgreSQLSessionSchemaPrefix = "PG_TEMP_";

bool IsLetterOrUnderscore(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// A schema name in upper case that names the session's temporary tables.
bool IsTemporarySchema(sql::TDialect dialect, std::string_view schema)
{
    switch (dialect) {
        case sql::TDialect::sdSQLite:
            return schema == kSQLiteTemporarySchema;
        case sql::TDialect::sdPostgreSQL:
            if (schema == kPostgreSQLTemporarySchema) return true;
            if (!schema.starts_with(kPostgreSQLSessionSchemaPrefix)) return false;
            schema.remove_prefix(kPostgreSQLSessionSchemaPrefix.size());
            return !schema.empty() && std::all_of(schema.begin(), schema.end(),
                                                  [](char c) { return c >= '0' && c <= '9'; });
        case sql::TDialect::sdMSSQL:
            break;
    }
    return false;
}

}  // namespace

bool IsIdentifierPart(std::string_view name)
{
    if (name.empty() || !IsLetterOrUnderscore(name.front())) return false;
    for (char c : name.substr(1)) {
        if (!IsLetterOrUnderscore(c) && !(c >= '0' && c <= '9')) return false;
    }
    return true;
}

bool IsValidTableName(std::string_view name)
{
    for (;;) {
        const auto dot = name.find('.');
        if (!IsIdentifierPart(name.substr(0, dot))) return false;
        if (dot == std::string_view::npos) return true;
        name.remove_prefix(dot + 1);
    }
}

bool IsValidFieldName(std::string_view name) { return IsIdentifierPart(name); }

bool IsTemporaryTableName(sql::TDialect dialect, std::string_view name)
{
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string schemas = core::AsciiUpperCase(name.substr(0, dot));
    // Every part before the table's own counts: PostgreSQL also reads database.schema.table.
    for (std::string_view rest = schemas;;) {
        const auto end = rest.find('.');
        if (IsTemporarySchema(dialect, rest.substr(0, end))) return true;
        if (end == std::string_view::npos) return false;
        rest.remove_prefix(end + 1);
    }
}

}  // namespace tessomar::importer
