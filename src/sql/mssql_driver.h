#pragma once

#include <memory>

#include "sql/driver.h"

namespace tessomar::sql {

// Microsoft SQL Server over FreeTDS db-lib, client charset UTF-8. The host may
// be "host\instance"; a port other than 0 is used instead of the instance.
std::unique_ptr<TSqlDriver> ConnectMSSQL(const TConnectionParams& params);

}  // namespace tessomar::sql
