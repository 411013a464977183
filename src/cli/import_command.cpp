#include "cli/import_command.h"

#include <filesystem>
#include <ostream>
#include <string>

#include "cli/import_options.h"
#include "cli/password.h"
#include "cli/progress_report.h"
#include "core/secret_memory.h"
#include "importer/connection_list.h"
#include "importer/import.h"
#include "sql/zconnection.h"

namespace tessomar::cli {

namespace {

constexpr char kProgram[] = "tessomar-import";

// The connection the list names, password included when the list keeps one.
void UseListedConnection(const std::string& name, sql::TZConnection& connection)
{
    const auto file = importer::ServersFilePath(importer::ExecutableDirectory());
    importer::PrepareServersFile(file, importer::DefaultDatabasePath());
    const auto record = importer::FindConnection(file, name);
    if (!record) throw EUsageError("connessione \"" + name + "\" non trovata in " + file.string());
    importer::ApplyConnection(*record, connection);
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

importer::TImportRequest RequestOf(const TImportArguments& arguments)
{
    importer::TImportRequest request;
    // A bare name given to the table is looked for beside the executable; a command line
    // names files from the current directory.
    request.SourceFile = std::filesystem::absolute(arguments.SourceFile).string();
    request.CodePage = arguments.CodePage;
    request.Table = arguments.Table;
    request.Create = arguments.Create;
    request.Empty = arguments.Empty;
    request.BatchSize = arguments.BatchSize;
    return request;
}

int Import(const TImportArguments& arguments, std::ostream& err, bool errIsTerminal)
{
    sql::TZConnection connection;
    if (arguments.Connection) {
        UseListedConnection(*arguments.Connection, connection);
    } else {
        UseGivenConnection(arguments, connection);
    }
    importer::TImport import(RequestOf(arguments));
    const sql::TDialect dialect = importer::ImportDialect(connection.Protocol);
    import.CheckNames(dialect);
    if (dialect != sql::TDialect::sdSQLite && connection.Password.empty()) {
        connection.Password =
            ReadPassword("Password di " + connection.User + "@" + connection.HostName + ": ");
    }

    TProgressReport progress(err, errIsTerminal, import.RecordCount());
    try {
        progress.Summary(
            import.Run(connection, {[&progress](int copied) { progress.Update(copied); }, {}}));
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
        // Before any password is read: no core dump or debugger of the user's may find it.
        core::ForbidCoreDumps();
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
