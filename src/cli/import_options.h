#pragma once

// The command line of tessomar-import: what it says, checked for form only (names,
// numbers, which options go together). Nothing here touches a file or a server.

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "core/code_page.h"
#include "importer/record_copy.h"

namespace tessomar::cli {

struct TImportArguments : TServerArguments {
    bool Help = false;
    std::string Table;  // empty: each table named after its file
    bool Create = false;
    bool Empty = false;
    std::optional<core::TCodePage> CodePage;
    int BatchSize = importer::kDefaultBatchSize;
    std::vector<std::string> BinaryFields;
    std::vector<std::string> TextFields;
    bool BlankAsNull = false;
    bool AllowMissingMemo = false;
    std::string Order;                 // a tag or .ndx file; empty: the records' stored order
    std::string Filter;                // a dBase expression the records must satisfy; empty: none
    int Jobs = 1;                      // tables imported at once
    std::vector<std::string> Sources;  // .dbf files and folders of them
};

// Raises EUsageError for an unknown option, a missing or malformed value, options that do
// not go together, no source, a table name with more than one source file or folder, or an
// invalid table name. With --help only Help is set and nothing else is checked.
TImportArguments ParseImportArguments(int argc, const char* const* argv);

// The usage text, in Italian like every message of the program.
std::string ImportUsage();

}  // namespace tessomar::cli
