#pragma once

// The libpq handles as owned objects, and reading results with the server's messages.

#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <string>

#include "sql/password_mask.h"

namespace tessomar::sql {

struct TConnCloser {
    void operator()(PGconn* conn) const { PQfinish(conn); }
};
struct TResultClearer {
    void operator()(PGresult* result) const { PQclear(result); }
};
using TConnPtr = std::unique_ptr<PGconn, TConnCloser>;
using TResultPtr = std::unique_ptr<PGresult, TResultClearer>;

// The result when its status is one of the expected ones; otherwise raises the
// server's message (or the connection's, when there is no result).
TResultPtr Check(PGconn* conn, TResultPtr result, const TPasswordMask& password,
                 ExecStatusType expected = PGRES_COMMAND_OK);

// The first column of the first row as text; nothing when there is no row or it is NULL.
std::optional<std::string> FirstValue(const TResultPtr& result);

}  // namespace tessomar::sql
