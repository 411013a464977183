#pragma once

// The server a command-line tool connects to, from its arguments, with the password.

#include "cli/command_line.h"
#include "importer/connection_list.h"
#include "sql/dialect.h"

namespace tessomar::cli {

// The settings of a connection, password included, from which each of the tool's
// connections is made.
struct TServerChoice {
    importer::TConnectionRecord Record;
    sql::TDialect Dialect = sql::TDialect::sdSQLite;
};

// The listed connection named by --connection, or the settings given one by one. Raises
// EUsageError for a name the list does not hold.
TServerChoice ChooseServer(const TServerArguments& arguments);

// The password not kept in the list, from TESSOMAR_PASSWORD or asked on the terminal.
void CompletePassword(TServerChoice& server);

}  // namespace tessomar::cli
