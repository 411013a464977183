/*
 * Builds the connection settings a tool uses, either from the list of connections or from the
 * separate options, and works out the SQL dialect from the database type. ChooseServer comes
 * first; CompletePassword then fills in the password in the same TServerChoice.
 */
#include "cli/server_choice.h"

#include <string>

#include "cli/password.h"
#include "importer/import.h"

namespace tessomar::cli {

namespace {

TServerChoice ListedServer(const std::string& name)
{
    const auto file = importer::ServersFilePath(importer::ExecutableDirectory());
    importer::PrepareServersFile(file, importer::DefaultDatabasePath());
    const auto record = importer::FindConnection(file, name);
    if (!record) {
        throw EUsageError("connessione \"" + name + "\" non trovata in " + file.string() +
                              " (il nome è quello della colonna descr, lettere maiuscole e "
                              "minuscole come scritte)",
                          false);
    }
    return {*record, importer::ImportDialect(record->DbType)};
}

TServerChoice GivenServer(const TServerArguments& arguments)
{
    importer::TConnectionRecord record;
    record.DbType = arguments.DbType;
    record.Host = arguments.Host;
    // The record holds the port as text, so an absent port, if 0, becomes "0".
    record.Port = std::to_string(arguments.Port);
    record.User = arguments.User;
    record.Database = arguments.Database;
    return {record, importer::ImportDialect(record.DbType)};
}

}  // namespace

TServerChoice ChooseServer(const TServerArguments& arguments)
{
    // With --connection the listed record is taken whole and the separate server options are not
    // consulted.
    return arguments.Connection ? ListedServer(*arguments.Connection) : GivenServer(arguments);
}

void CompletePassword(TServerChoice& server)
{
    // A password already in the record wins over TESSOMAR_PASSWORD, and SQLite gets no prompt.
    if (server.Dialect == sql::TDialect::sdSQLite || !server.Record.Pass.empty()) return;
    server.Record.Pass =
        ReadPassword("Password di " + server.Record.User + "@" + server.Record.Host + ": ");
}

}  // namespace tessomar::cli
