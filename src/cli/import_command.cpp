#include "cli/import_command.h"

#include <filesystem>
#include <ostream>
#include <string>

#include "cli/import_options.h"
#include "cli/password.h"
#include "cli/progress_report.h"
#include "importer/connection_list.h"
#include "importer/create_table.h"
#include "importer/identifier.h"
#include "importer/record_copy.h"
#include "importer/source_table.h"
#include "importer/value_conversion.h"
#include "sql/zconnection.h"

namespace tessomar::cli {

namespace {

constexpr char kProgram[] = "tessomar-import";

// The import cannot start or went wrong after it started; the message says why.
class EImportFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The connection the list names, password included when the list keeps one.
void UseListedConnection(const std::string& name, sql::TZConnection& connection)
{
    const auto file = importer::ServersFilePath(importer::ExecutableDirectory());
    importer::PrepareServersFile(file, importer::DefaultDatabasePath());
    const auto record = importer::FindConnection(file, name);
    if (!record) throw EUsageError("connessione \"" + name + "\" non trovata in " + file.string());
    connection.Protocol = record->DbType;
    connection.HostName = record->Host;
    connection.User = record->User;
    connection.Password = record->Pass;
    connection.Database = record->Database;
    try {
        std::size_t end = 0;
        connection.Port = std::stoi(record->Port, &end);
        if (end != record->Port.size()) throw std::invalid_argument(record->Port);
    } catch (const std::logic_error&) {
        throw EImportFailed("porta non valida nella connessione \"" + name + "\": \"" +
                            record->Port + "\"");
    }
}

void UseGivenConnection(const TImportArguments& arguments, sql::TZConnection& connection)
{
    connection.Protocol = arguments.DbType;
    connection.HostName = arguments.Host;
    connection.Port = arguments.Port;
    connection.User = arguments.User;
    connection.Password.clear();
    connection.Database = arguments.Database;
}

void CheckFieldNames(const std::vector<importer::TImportColumn>& columns)
{
    for (const auto& column : columns)
        if (!importer::IsValidFieldName(column.Name))
            throw EImportFailed("nome di campo non valido nella tabella sorgente: \"" +
                                column.Name + "\"");
}

int Import(const TImportArguments& arguments, std::ostream& err, bool errIsTerminal)
{
    sql::TZConnection connection;
    if (arguments.Connection)
        UseListedConnection(*arguments.Connection, connection);
    else
        UseGivenConnection(arguments, connection);
    const auto dialect = sql::DialectOfProtocol(connection.Protocol);
    if (!dialect)
        throw EImportFailed("tipo di database sconosciuto: \"" + connection.Protocol + "\"");

    // A bare name given to the table is looked for beside the executable; a command line
    // names files from the current directory.
    const auto table =
        importer::OpenSourceTable(std::filesystem::absolute(arguments.SourceFile).string());
    const auto columns = importer::ImportColumns(*table);
    CheckFieldNames(columns);

    if (*dialect != sql::TDialect::sdSQLite && connection.Password.empty())
        connection.Password =
            ReadPassword("Password di " + connection.User + "@" + connection.HostName + ": ");

    importer::TCopyOptions options;
    options.Table = arguments.Table;
    options.CreateTable = importer::CreateTableLines(*dialect, arguments.Table, columns);
    options.Create = arguments.Create;
    options.Empty = arguments.Empty;
    options.BatchSize = arguments.BatchSize;
    importer::TValueConverter converter(*dialect,
                                        arguments.CodePage.value_or(table->TextCodePage()));

    TProgressReport progress(err, errIsTerminal, table->RecordCount());
    try {
        importer::TRecordCopy copy(*table, columns, connection.Driver(), converter);
        copy.OnProgress = [&progress](int copied) { progress.Update(copied); };
        progress.Summary(copy.Run(options));
    } catch (const importer::EImportError& e) {
        progress.Stop(e.Committed());
        err << kProgram << ": " << e.what() << "\n"
            << kProgram << ": importazione fallita dopo " << e.Committed() << " record importati\n";
        return kExitFailed;
    } catch (const std::exception&) {
        progress.Stop(0);
        throw;
    }
    return kExitSuccess;
}

}  // namespace

int RunImport(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
              bool errIsTerminal)
{
    try {
        const TImportArguments arguments = ParseImportArguments(argc, argv);
        if (arguments.Help) {
            out << ImportUsage();
            return kExitSuccess;
        }
        return Import(arguments, err, errIsTerminal);
    } catch (const EUsageError& e) {
        err << kProgram << ": " << e.what() << "\n\n" << ImportUsage();
        return kExitUsage;
    } catch (const std::exception& e) {
        err << kProgram << ": " << e.what() << "\n"
            << kProgram << ": importazione fallita dopo 0 record importati\n";
        return kExitFailed;
    }
}

}  // namespace tessomar::cli
