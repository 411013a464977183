/*
 * Checks a row's width against its column list and hands connection parameters to the connect
 * function of the chosen dialect.
 */
#include "sql/driver.h"

#include "sql/mssql_driver.h"
#include "sql/postgres_driver.h"
#include "sql/sql_error.h"
#include "sql/sqlite_driver.h"

namespace tessomar::sql {

void CheckRowWidth(std::size_t values, std::size_t columns)
{
    if (values != columns) {
        throw ESqlError("A row has " + std::to_string(values) + " values for " +
                        std::to_string(columns) + " columns");
    }
}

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
    // Reached only by a value outside the three enumerators, since each case above returns.
    return nullptr;
}

}  // namespace tessomar::sql
