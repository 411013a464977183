#pragma once

#include <sqlite3.h>

#include <memory>
#include <string_view>

#include "sql/table_reader.h"

namespace tessomar::sql {

// The rows of a SQLite table (a name as QuoteIdentifier reads it), stepped one at a time.
// Columns take their kind from their declared type, as SQLite's own type affinity does,
// and their room from the rows where the type declares none.
std::unique_ptr<TTableReader> ReadSQLiteTable(sqlite3* db, std::string_view table);

}  // namespace tessomar::sql
