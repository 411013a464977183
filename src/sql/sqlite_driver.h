#pragma once

#include <memory>

#include "sql/driver.h"

namespace tessomar::sql {

// SQLite over sqlite3: the database is a file path, created with its parent
// folder when missing. Host, port, user and password are not used.
std::unique_ptr<TSqlDriver> ConnectSQLite(const TConnectionParams& params);

}  // namespace tessomar::sql
