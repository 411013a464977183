#pragma once

#include <string>
#include <vector>

#include "sql/zconnection.h"

namespace tessomar::sql {

// The query component: a statement kept as a list of lines and run through
// its connection. The connection must outlive the query.
class TZQuery {
public:
    TZConnection* Connection = nullptr;
    std::vector<std::string> SQL;

    TZQuery() = default;
    explicit TZQuery(TZConnection& connection) : Connection(&connection) {}

    // The lines joined with a line feed after each line, the last one included.
    std::string Text() const;

    // Runs the text as one statement, connecting first when not connected;
    // raises ESqlError with the server's message when it fails.
    void ExecSQL();

    // The query never holds a result set, so there is nothing to release; the
    // wizard closes it before giving it a new statement.
    void Close() {}
};

}  // namespace tessomar::sql
