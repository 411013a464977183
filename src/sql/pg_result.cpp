/*
 * Sorts libpq results into usable ones and failures, which are raised with the password hidden,
 * and copies single values out of them.
 */
#include "sql/pg_result.h"

#include "sql/sql_error.h"

namespace tessomar::sql {

TResultPtr Check(PGconn* conn, TResultPtr result, const TPasswordMask& password,
                 ExecStatusType expected)
{
    const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    // Plain command and row results pass whatever `expected` says; it matters for other statuses,
    // such as PGRES_COPY_IN.
    if (status == expected || status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
        return result;
    }
    // Points into `result`, which must outlive its use below.
    const char* primary =
        result ? PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    throw ESqlError(CleanMessage(primary ? primary : PQerrorMessage(conn), password));
}

std::optional<std::string> FirstValue(const TResultPtr& result)
{
    if (PQntuples(result.get()) == 0 || PQnfields(result.get()) == 0 ||
        PQgetisnull(result.get(), 0, 0)) {
        return std::nullopt;
    }
    return std::string(PQgetvalue(result.get(), 0, 0),
                       static_cast<std::size_t>(PQgetlength(result.get(), 0, 0)));
}

}  // namespace tessomar::sql
