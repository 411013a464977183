#pragma once

// The command line of tessomar-export, checked for form only.

#include <string>

#include "cli/command_line.h"
#include "core/code_page.h"

namespace tessomar::cli {

struct TExportArguments : TServerArguments {
    bool Help = false;
    std::string Table;
    int Level = 4;
    core::TCodePage CodePage = 1252;
    std::string OutFile;
};

// Raises EUsageError for an unknown option, a missing table or output file, a level other
// than 3, 4, 7, 25 or 30, a code page the converters do not know. With --help only Help is
// set.
TExportArguments ParseExportArguments(int argc, const char* const* argv);

std::string ExportUsage();

}  // namespace tessomar::cli
