/*
 * Hands the arguments and standard streams to RunImport and exits with its status.
 */
#include <unistd.h>

#include <iostream>

#include "cli/import_command.h"

int main(int argc, char** argv)
{
    return tessomar::cli::RunImport(argc, argv, std::cout, std::cerr, ::isatty(STDERR_FILENO));
}
