#include "sql/driver.h"

#include "sql/mssql_driver.h"
#include "sql/postgres_driver.h"
#include "sql/sqlite_driver.h"

namespace tessomar::sql {

std::unique_ptr<TSqlDriver> OpenDriver(TDialect dialect, const TConnectionParams& params)
{
    switch (dialect) {
    case TDialect::sdPostgreSQL:
        return ConnectPostgreSQL(params);
    case TDialect::sdMSSQL:
        return ConnectMSSQL(params);
    case TDialect::sdSQLite:
        return ConnectSQLite(params);
    }
    return nullptr;
}

}  // namespace tessomar::sql
