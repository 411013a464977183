/*
 * Hands the process's arguments and standard streams to RunExport and returns its result as the
 * exit status.
 */
#include <iostream>

#include "cli/export_command.h"

int main(int argc, char** argv)
{
    return tessomar::cli::RunExport(argc, argv, std::cout, std::cerr);
}
