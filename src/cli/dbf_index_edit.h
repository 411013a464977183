#pragma once

// The index changes tessomar-dbf makes: rebuilding indexes, adding a tag or a .ndx, and
// dropping one, with a progress bar on a terminal while the records are read.

#include <ostream>
#include <string>

#include "dbf/dbf_table.h"

namespace tessomar::cli {

// Where the progress of reading the records goes: a bar on a terminal, nothing elsewhere.
struct TProgressTarget {
    std::ostream& Out;
    bool Terminal;
};

// Rebuilds the indexes of the table from its records: every tag of the production index,
// or only the one named (a tag, or a .ndx file beside the table or at that path).
void Reindex(dbf::TDbfTable& table, const std::string& name, TProgressTarget progress);

// A new index: a tag of the production index, or the .ndx file NdxFile when it is set.
struct TNewIndex {
    std::string Tag;
    std::string Expression;  // typed in UTF-8
    dbf::TIndexOptions Options = 0;
    std::string NdxFile;
};
void AddIndex(dbf::TDbfTable& table, const TNewIndex& index, TProgressTarget progress);

// Removes a tag of the production index (the file with its last tag) or a .ndx file.
void DropIndex(dbf::TDbfTable& table, const std::string& name);

}  // namespace tessomar::cli
