#pragma once

// tessomar-import as a function of its arguments and output streams, so the program's
// main stays a line and its parts can be driven directly.

#include <iosfwd>

#include "cli/command_line.h"

namespace tessomar::cli {

// Copies the table the arguments name into the destination they name; the process is
// made non-dumpable first, as it may hold a password. Usage text goes to
// `out` for --help; progress, the summary and every message go to `err`, the bar only
// when `errIsTerminal`. Returns the exit status.
int RunImport(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
              bool errIsTerminal);

}  // namespace tessomar::cli
