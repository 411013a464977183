#pragma once

// What tessomar-dbf prints about the index files of a table.

#include <iosfwd>

#include "dbf/dbf_table.h"

namespace tessomar::cli {

// Every index file of an open table, the production index and the .ndx files beside it
// named after it (NAME.ndx, NAME_*.ndx), with each tag: expression, key type and length,
// unique or descending, collation and key count; a tag or file that cannot be used with
// the reason. Also why the table refuses changes because of its indexes.
void PrintIndexes(dbf::TDbfTable& table, std::ostream& out);

}  // namespace tessomar::cli
