/*
 * Carries one export from a raw command line to an exit status. RunExport answers a version
 * request first, then parses the arguments and hands them to Export, which picks the server,
 * completes its password, connects and lets a TTableExport name its fields before it copies the
 * rows. Messages go to err, so out carries only the version or the usage text. Failures travel as
 * exceptions up to RunExport: an EUsageError ends as kExitUsage, other standard exceptions as
 * kExitFailed.
 */
#include "cli/export_command.h"

#include <ostream>
#include <string>

#include "cli/export_options.h"
#include "cli/server_choice.h"
#include "core/secret_memory.h"
#include "core/version.h"
#include "dbf/dbf_file.h"
#include "dbf/field_letters.h"
#include "exporter/table_export.h"
#include "sql/zconnection.h"

namespace tessomar::cli {

namespace {

constexpr char kProgram[] = "tessomar-export";

// "name -> NAME C(20)", "qty -> QTY N(8,2)", "note -> NOTE M": each column and its field
// in dBase terms, the size given where the letter has one to choose.
std::string FieldLine(const exporter::TExportField& field, int level)
{
    const dataset::TFieldDef& def = field.Def;
    const char letter =
        dbf::field_letters::LetterForType(def.DataType, dbf::VersionForTableLevel(level));
    std::string line = field.Column.Name + " -> " + def.Name + " " + letter;
    if (letter == 'C' || letter == 'N') {
        line += "(" + std::to_string(def.Size);
        // The precision is written only when above zero: size 8 with precision 2 gives "(8,2)",
        // size 20 with precision 0 gives "(20)".
        line += def.Precision > 0 ? "," + std::to_string(def.Precision) + ")" : ")";
    }
    return line;
}

int Export(const TExportArguments& arguments, std::ostream& err)
{
    TServerChoice server = ChooseServer(arguments);
    CompletePassword(server);
    sql::TZConnection connection;
    importer::ApplyConnection(server.Record, connection);
    // ApplyConnection has read the record by now and nothing below needs it. Wiping any earlier
    // would lose the password before it reaches the connection.
    core::WipeText(server.Record.Pass);
    connection.Connect();
    exporter::TTableExport exportJob(connection.Driver(), {arguments.Table, arguments.OutFile,
                                                           arguments.Level, arguments.CodePage});
    // Printed before Run, so the chosen fields are on err even when the copy then fails.
    for (const exporter::TExportField& field : exportJob.Fields())
        err << kProgram << ": " << FieldLine(field, arguments.Level) << "\n";
    const exporter::TExportOutcome outcome = exportJob.Run();
    err << kProgram << ": "
        << (outcome.Rows == 1 ? "esportata 1 riga"
                              : "esportate " + std::to_string(outcome.Rows) + " righe")
        << " in " << arguments.OutFile << "\n";
    if (outcome.ReplacedTexts > 0)
        err << kProgram << ": avviso: " << outcome.ReplacedTexts
            << " testi hanno caratteri che la code page " << arguments.CodePage
            << " non ha, scritti come ?\n";
    return kExitSuccess;
}

}  // namespace

int RunExport(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    try {
        if (AsksForVersion(argc, argv)) {
            out << core::VersionText(kProgram) << '\n';
            return kExitSuccess;
        }
        core::ForbidCoreDumps();
        const TExportArguments arguments = ParseExportArguments(argc, argv);
        if (arguments.Help) {
            out << ExportUsage();
            return kExitSuccess;
        }
        return Export(arguments, err);
    } catch (const EUsageError& e) {
        err << kProgram << ": " << e.what() << "\n";
        if (e.ShowUsage()) err << "\n" << ExportUsage();
        return kExitUsage;
    } catch (const std::exception& e) {
        err << kProgram << ": " << e.what() << "\n" << kProgram << ": esportazione fallita\n";
        return kExitFailed;
    }
}

}  // namespace tessomar::cli
