#pragma once

#include <memory>

#include "sql/driver.h"

namespace tessomar::sql {

// PostgreSQL over libpq, client encoding UTF8.
std::unique_ptr<TSqlDriver> ConnectPostgreSQL(const TConnectionParams& params);

}  // namespace tessomar::sql
