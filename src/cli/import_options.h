#pragma once

// The command line of tessomar-import: what it says, checked for form only (names,
// numbers, which options go together). Nothing here touches a file or a server.

#include <optional>
#include <stdexcept>
#include <string>

#include "core/code_page.h"
#include "importer/record_copy.h"

namespace tessomar::cli {

// The command line is wrong; the message says why (exit status 2).
class EUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TImportArguments {
    bool Help = false;
    std::optional<std::string> Connection;  // a `descr` of the connection list
    std::string DbType;
    std::string Host;
    int Port = 0;  // 0: the client library's default
    std::string User;
    std::string Database;
    std::string Table;
    bool Create = false;
    bool Empty = false;
    std::optional<core::TCodePage> CodePage;
    int BatchSize = importer::kDefaultBatchSize;
    std::string SourceFile;
};

// Raises EUsageError for an unknown option, a missing or malformed value, options that do
// not go together, a missing table name or source file, or an invalid table name. With
// --help only Help is set and nothing else is checked.
TImportArguments ParseImportArguments(int argc, const char* const* argv);

// The usage text, in Italian like every message of the program.
std::string ImportUsage();

}  // namespace tessomar::cli
