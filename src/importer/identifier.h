#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "sql/dialect.h"

namespace tessomar::importer {

// A single identifier part: a letter A-Z/a-z or underscore, then letters, digits and
// underscores. Only such names reach a statement, so no name can change what it does.
bool IsIdentifierPart(std::string_view name);

// A destination table name: one or more identifier parts joined by single dots
// (schema.table).
bool IsValidTableName(std::string_view name);

// Field names are quoted as a whole, so any text can be one but for what no server takes:
// the empty name, control characters, text that is not UTF-8, more bytes than this (the
// most PostgreSQL keeps; SQL Server takes 128 characters, SQLite any number).
inline constexpr std::size_t kMaxFieldNameBytes = 63;

// A destination column name taken from a source field (its name in UTF-8).
bool IsValidFieldName(std::string_view name);

// The name with its control characters and stray bytes written as \xNN, for messages.
std::string ReadableName(std::string_view name);

// Whether a valid table name puts the table in a schema whose tables the server drops when
// the session ends: SQLite's `temp`, PostgreSQL's `pg_temp` and `pg_temp_N` (in any case,
// as the servers read unquoted names). An import there would keep nothing.
bool IsTemporaryTableName(sql::TDialect dialect, std::string_view name);

}  // namespace tessomar::importer
