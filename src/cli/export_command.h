#pragma once

// tessomar-export as a function of its arguments and output streams.

#include <iosfwd>

namespace tessomar::cli {

// Writes the table the arguments name into a new dBase table; the process is made
// non-dumpable first, as it may hold a password. Usage text goes to `out` for --help; the
// fields chosen, the outcome and every message go to `err`. Returns the exit status.
int RunExport(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace tessomar::cli
