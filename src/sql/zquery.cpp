/*
 * Joins a query's lines into one text and runs it on the connection's driver, which is opened when
 * needed.
 */
#include "sql/zquery.h"

#include "sql/sql_error.h"

namespace tessomar::sql {

std::string TZQuery::Text() const
{
    std::string text;
    for (const auto& line : SQL) {
        text += line;
        text += '\n';
    }
    return text;
}

void TZQuery::ExecSQL()
{
    if (!Connection) {
        throw ESqlError("The query has no connection");
    }
    Connection->Driver().Execute(Text());
}

}  // namespace tessomar::sql
