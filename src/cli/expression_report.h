#pragma once

// What tessomar-dbf eval prints: an expression's type and length, and its value on the
// records of a table in the text forms of dump.

#include <iosfwd>
#include <stdexcept>
#include <string>

#include "dbf/dbf_table.h"

namespace tessomar::cli {

// An expression the user gave that does not compile, or names a record the table lacks:
// the message says what and where.
class EBadExpression : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TEvalOptions {
    std::string Expression;  // UTF-8, read as a filter reads it
    int RecNo = 0;           // 0: every visible record
};

// Compiles the expression over an open table (raising EBadExpression when it cannot), prints
// its type and length on `err`, then a line "record number, tab, value" on `out` for each
// visible record, or for the record RecNo alone, deleted or not.
void EvaluateExpression(dbf::TDbfTable& table, const TEvalOptions& options, std::ostream& out,
                        std::ostream& err);

// Makes the expression the table's filter in force, raising EBadExpression when it does
// not compile or is not logical.
void ApplyFilter(dbf::TDbfTable& table, const std::string& expression);

}  // namespace tessomar::cli
