#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string_view>

#include "sql/password_mask.h"
#include "sql/table_reader.h"

namespace tessomar::sql {

// The rows of a PostgreSQL table (a name as QuoteIdentifier reads it), fetched one at a time.
std::unique_ptr<TTableReader> ReadPostgreSQLTable(PGconn* conn, const TPasswordMask& password,
                                                  std::string_view table);

}  // namespace tessomar::sql
