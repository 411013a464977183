/*
 * Imports dBase tables into a server, one job for each table, and reports the results on err and
 * in the exit status. Import chooses the server, expands the sources into jobs and completes the
 * password, then takes one of two paths. ImportOne handles a single file, with a progress report
 * and the list of columns. ImportMany starts worker threads that share the job list, and
 * ImportQuietly turns each job's result or failure into a TOutcome, so one failed table does not
 * stop the others. Each table is imported over its own connection.
 */
#include "cli/import_command.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/import_options.h"
#include "cli/progress_report.h"
#include "cli/server_choice.h"
#include "core/secret_memory.h"
#include "core/text.h"
#include "core/version.h"
#include "importer/connection_list.h"
#include "importer/identifier.h"
#include "importer/import.h"
#include "importer/source_warnings.h"
#include "importer/summary.h"
#include "sql/zconnection.h"

namespace tessomar::cli {

namespace {

namespace fs = std::filesystem;

constexpr char kProgram[] = "tessomar-import";
constexpr char kTableExtension[] = ".DBF";

// One table to import and the table it goes to.
struct TJob {
    std::string File;
    std::string Table;
};

// A table named after its file: the file's name without its extension, in lower case.
std::string TableNameOf(const fs::path& file)
{
    // stem drops only the last extension: "Clienti.2013.DBF" becomes "Clienti.2013", then
    // "clienti.2013".
    std::string name = file.stem().string();
    // Only A to Z change, whatever the locale; other bytes, such as those of accented letters,
    // stay as they are.
    std::transform(name.begin(), name.end(), name.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return name;
}

// The tables the arguments name: each file, and every .dbf file of each folder in the
// order of their names. A bare name is looked for in the current directory.
std::vector<TJob> JobsOf(const TImportArguments& arguments)
{
    std::vector<TJob> jobs;
    for (const std::string& source : arguments.Sources) {
        const fs::path path = fs::absolute(source);
        // A path that does not exist is no folder either, so it becomes a job and its failure
        // comes from the import itself.
        if (!fs::is_directory(path)) {
            // The table name from the arguments serves only sources given as files; files found in
            // a folder are named after themselves.
            jobs.push_back(
                {path.string(), arguments.Table.empty() ? TableNameOf(path) : arguments.Table});
            continue;
        }
        std::vector<fs::path> files;
        // The folder's own entries only, without descending; a subfolder whose name ends in .dbf
        // is left out as no regular file.
        for (const fs::directory_entry& entry : fs::directory_iterator(path)) {
            if (entry.is_regular_file() &&
                core::AsciiUpperCase(entry.path().extension().string()) == kTableExtension) {
                files.push_back(entry.path());
            }
        }
        // directory_iterator promises no order, so sorting makes the order of the jobs repeatable.
        std::sort(files.begin(), files.end());
        // Raised while the jobs are still being gathered, so one folder without tables stops the
        // command before anything is imported.
        if (files.empty()) throw EUsageError("nessun file .dbf nella cartella " + path.string());
        for (const fs::path& file : files) jobs.push_back({file.string(), TableNameOf(file)});
    }
    return jobs;
}

// Only SourceFile and Table differ from job to job; the other settings are the same for the whole
// run. An option that the import must obey has to be copied here.
importer::TImportRequest RequestOf(const TImportArguments& arguments, const TJob& job)
{
    importer::TImportRequest request;
    request.SourceFile = job.File;
    request.CodePage = arguments.CodePage;
    request.Table = job.Table;
    request.Create = arguments.Create;
    request.Empty = arguments.Empty;
    request.BatchSize = arguments.BatchSize;
    request.BinaryFields = arguments.BinaryFields;
    request.TextFields = arguments.TextFields;
    request.BlankAsNull = arguments.BlankAsNull;
    request.Order = arguments.Order;
    request.Filter = arguments.Filter;
    return request;
}

// After a copy that imported every record it had to.
TCopyTally TallyOf(importer::TImport& import, int copied)
{
    const auto skipped = import.Skipped(copied);
    return {copied, skipped.Deleted, skipped.FilteredOut, import.Request().Filter};
}

// "colonne di clienti: NAME varchar(30), QTY bigint", after the destination is checked.
std::string ColumnsLine(importer::TImport& import, sql::TZConnection& connection,
                        sql::TDialect dialect)
{
    const auto& request = import.Request();
    // The check comes first because its answer decides the next step: columns are planned only
    // when a table is to be created and does not exist yet. ColumnTypes is asked after both.
    const bool exists = import.CheckDestination(connection.Driver()).Exists;
    if (request.Create && !exists) import.PlanColumns();
    std::string line = "colonne di " + request.Table + ":";
    const char* separator = " ";
    for (const auto& [name, type] : import.ColumnTypes(dialect)) {
        line += separator + name + " " + type;
        separator = ", ";
    }
    return line;
}

// A table whose memo file is missing imports only when the user allows it, memos empty.
void CheckMemoFile(const TImportArguments& arguments, importer::TImport& import, std::ostream& out,
                   const std::string& prefix)
{
    const dbf::TDbfFile* file = import.Source().DbfFile();
    // A source without a file object, or with its memo file in place, passes without a message.
    if (!file || !file->MemoFileMissing()) return;
    const std::string missing = "il file memo " + file->MemoFileName() + " della tabella " +
                                import.Request().SourceFile + " manca";
    if (!arguments.AllowMissingMemo) {
        // The exception stops this table before its copy starts; in a run over several tables the
        // others go on.
        throw importer::EImportRefused(missing +
                                       ": i memo sarebbero importati vuoti (per importarla "
                                       "comunque: --allow-missing-memo)");
    }
    out << prefix << "avviso: " << missing << ", i memo sono importati vuoti\n";
}

// "importazione fallita dopo 3 record importati (il primo record del file non importato è
// il 5)": after the reason, the records in the table and where to resume from.
std::string FailedLine(const importer::EImportError& error)
{
    // Tested ahead of the general wording, because here all the records are in the table and only
    // the key is lacking. It still counts as a failure for the exit status.
    if (dynamic_cast<const importer::EImportKeyMissing*>(&error))
        return "importati tutti i " + std::to_string(error.Committed()) +
               " record, la tabella è senza chiave primaria";
    std::string line =
        "importazione fallita dopo " + std::to_string(error.Committed()) + " record importati";
    // Zero or less means that the error names no record. The number is a position in the file, so
    // it can run ahead of the count of imported records when some were skipped.
    if (error.Record() > 0)
        line +=
            " (il primo record del file non importato è il " + std::to_string(error.Record()) + ")";
    return line;
}

// One table with a progress bar on a terminal: the single-table import.
int ImportOne(const TImportArguments& arguments, const TJob& job, const TServerChoice& destination,
              std::ostream& err, bool errIsTerminal)
{
    sql::TZConnection connection;
    importer::ApplyConnection(destination.Record, connection);
    importer::TImport import(RequestOf(arguments, job));
    import.CheckNames(destination.Dialect);
    // Comes before ColumnsLine, so a missing memo file is refused before the destination is
    // checked.
    CheckMemoFile(arguments, import, err, std::string(kProgram) + ": ");
    importer::TSourceWarnings warnings;
    // Attached before the columns are worked out and the copy runs, so that what they meet in the
    // source is collected.
    warnings.Listen(import.Source());
    const std::string columns = ColumnsLine(import, connection, destination.Dialect);
    err << kProgram << ": " << columns << "\n";

    TProgressReport progress(err, errIsTerminal, import.RecordCount());
    // Told once the copy has ended, so that they do not break into the progress bar.
    std::vector<std::string> notes;
    // Called after success and after an EImportError, so warnings met before a failure are shown
    // too.
    const auto printNotes = [&] {
        warnings.Print(err, std::string(kProgram) + ": ");
        for (const std::string& note : notes) err << kProgram << ": avviso: " << note << "\n";
    };
    try {
        // Messages go through progress.Say rather than straight to err, because the progress bar
        // is drawn there as well.
        importer::TImportProgress told{[&progress](int copied) { progress.Update(copied); },
                                       {},
                                       [&progress](const std::string& message) {
                                           progress.Say(std::string(kProgram) + ": " + message);
                                       }};
        told.OnWarning = [&notes](const std::string& note) { notes.push_back(note); };
        const int copied = import.Run(connection, told);
        progress.Summary(TallyOf(import, copied));
        printNotes();
    } catch (const importer::EImportError& e) {
        // The report stops at the count of committed records that the error carries, not at the
        // last count it was shown.
        progress.Stop(e.Committed());
        printNotes();
        err << kProgram << ": " << e.what() << "\n" << kProgram << ": " << FailedLine(e) << "\n";
        return kExitFailed;
    } catch (const std::exception&) {
        // Other exceptions carry no count. The report is closed at 0 and RunImport prints the
        // message, also with 0 records.
        progress.Stop(0);
        throw;
    }
    return kExitSuccess;
}

// What became of one table of several.
struct TOutcome {
    // Filled after a failure too: the committed records of an EImportError, 0 for other
    // exceptions.
    int Copied = 0;
    bool Failed = false;
    // The table's result and then its warnings, so it may span several lines; it has no line break
    // at the end.
    std::string Line;
};

// Runs one job on a worker thread and returns its result instead of throwing: an exception that
// left the thread's function would end the whole process. While the job runs it writes only
// through `say`; its other messages are gathered in the outcome's Line.
TOutcome ImportQuietly(const TImportArguments& arguments, const TJob& job,
                       const TServerChoice& destination,
                       const std::function<void(const std::string& line)>& say)
{
    // Taken before the connection is set up, so the summary's time includes that. steady_clock
    // does not follow changes of the system time.
    const auto start = std::chrono::steady_clock::now();
    const std::string head = job.File + " -> " + job.Table + ": ";
    // Warnings follow the table's line, each on a line of its own.
    std::ostringstream notes;
    // Declared outside the try block, so that warnings gathered before a failure can still be
    // printed after it.
    importer::TSourceWarnings warnings;
    TOutcome outcome;
    try {
        // Checked inside the try block, so a file whose name makes no valid table name fails its
        // own job and not the run.
        if (!importer::IsValidTableName(job.Table)) {
            throw importer::EImportRefused("il nome \"" + job.Table +
                                           "\" che il file darebbe alla tabella non è valido");
        }
        sql::TZConnection connection;
        importer::ApplyConnection(destination.Record, connection);
        importer::TImport import(RequestOf(arguments, job));
        import.CheckNames(destination.Dialect);
        // Written to the job's own notes, since err is shared with the other workers.
        CheckMemoFile(arguments, import, notes, std::string(kProgram) + ": " + head);
        warnings.Listen(import.Source());
        // The callback for the record count stays empty, as no progress bar is drawn for tables
        // that run side by side.
        importer::TImportProgress told{
            {}, {}, [&](const std::string& message) { say(head + message); }};
        told.OnWarning = [&](const std::string& note) {
            notes << kProgram << ": " << head << "avviso: " << note << "\n";
        };
        outcome.Copied = import.Run(connection, told);
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        outcome.Line = head + SummaryLine(TallyOf(import, outcome.Copied), seconds.count());
    } catch (const importer::EImportError& e) {
        // Records committed before the failure still count in the total, although the table is
        // marked as failed.
        outcome = {e.Committed(), true, head + e.what() + " (" + FailedLine(e) + ")"};
    } catch (const std::exception& e) {
        outcome = {0, true, head + e.what() + " (non importata)"};
    }
    warnings.Print(notes, std::string(kProgram) + ": " + head);
    // The break added here keeps Line from being empty when back() is called. A result "a" without
    // notes becomes "a\n" and then "a"; with the note "w\n" it ends as "a\nw". `say` adds the
    // final break.
    outcome.Line += "\n" + notes.str();
    if (outcome.Line.back() == '\n') outcome.Line.pop_back();
    return outcome;
}

// Several tables, up to --jobs at a time, each over its own connection: a line for each
// when it ends, and a total.
int ImportMany(const TImportArguments& arguments, const std::vector<TJob>& jobs,
               const TServerChoice& destination, std::ostream& err)
{
    // The index of the next job to hand out. The atomic increment gives each worker a different
    // one: with 3 jobs the workers draw 0, 1 and 2, and a draw of 3 or more ends a worker's loop.
    std::atomic<std::size_t> next = 0;
    // Guards err and the two totals below while the workers run.
    std::mutex output;
    int failed = 0;
    long long copied = 0;
    // The lock is held for the whole text, so a table's result and its warnings stay together on
    // err.
    const auto say = [&](const std::string& line) {
        const std::lock_guard lock(output);
        err << kProgram << ": " << line << "\n" << std::flush;
    };
    const auto work = [&] {
        for (std::size_t i; (i = next++) < jobs.size();) {
            const TOutcome outcome = ImportQuietly(arguments, jobs[i], destination, say);
            // `say` locks the mutex itself, so it has to be called before the lock below is taken;
            // std::mutex must not be locked twice by the same thread.
            say(outcome.Line);
            const std::lock_guard lock(output);
            failed += outcome.Failed ? 1 : 0;
            copied += outcome.Copied;
        }
    };
    std::vector<std::thread> workers;
    // No more threads than jobs: 8 allowed and 3 tables start 3.
    const auto count = std::min<std::size_t>(static_cast<std::size_t>(arguments.Jobs), jobs.size());
    for (std::size_t i = 0; i < count; ++i) workers.emplace_back(work);
    // Once the workers are joined only this thread is left, so the totals are read and err is
    // written without the lock.
    for (std::thread& worker : workers) worker.join();
    const std::size_t imported = jobs.size() - static_cast<std::size_t>(failed);
    err << kProgram << ": importate " << imported << " tabelle su " << jobs.size() << ", " << copied
        << " record" << (failed ? ", " + std::to_string(failed) + " non importate" : "") << "\n";
    return failed ? kExitFailed : kExitSuccess;
}

int Import(const TImportArguments& arguments, std::ostream& err, bool errIsTerminal)
{
    TServerChoice destination = ChooseServer(arguments);
    // Comes before the password is completed, so that a folder without tables is reported before
    // the user is asked for one.
    const std::vector<TJob> jobs = JobsOf(arguments);
    CompletePassword(destination);
    // A folder that holds one table also gives one source and one job. The last test sends it to
    // ImportMany, so a folder is reported the same way however many tables it holds.
    const bool single = arguments.Sources.size() == 1 && jobs.size() == 1 &&
                        !fs::is_directory(fs::absolute(arguments.Sources.front()));
    const int status = single ? ImportOne(arguments, jobs.front(), destination, err, errIsTerminal)
                              : ImportMany(arguments, jobs, destination, err);
    // Each job applies this record to a connection of its own, so the password has to stay until
    // the last job is done.
    core::WipeText(destination.Record.Pass);
    return status;
}

}  // namespace

// Turns a command line into an exit status, with exceptions as the way out for failures.
// `errIsTerminal` matters only to the progress report of a single-file import.
int RunImport(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
              bool errIsTerminal)
{
    try {
        if (AsksForVersion(argc, argv)) {
            out << core::VersionText(kProgram) << '\n';
            return kExitSuccess;
        }
        // Before any password is read: no core dump or debugger of the user's may find it.
        core::ForbidCoreDumps();
        const TImportArguments arguments = ParseImportArguments(argc, argv);
        if (arguments.Help) {
            out << ImportUsage();
            return kExitSuccess;
        }
        return Import(arguments, err, errIsTerminal);
    } catch (const EUsageError& e) {
        err << kProgram << ": " << e.what() << "\n";
        if (e.ShowUsage()) err << "\n" << ImportUsage();
        return kExitUsage;
    } catch (const std::exception& e) {
        // ImportOne and ImportQuietly report failures during a copy with their own counts, so what
        // arrives here ended with no record counted, such as a refused memo file or a server that
        // could not be chosen.
        err << kProgram << ": " << e.what() << "\n"
            << kProgram << ": importazione fallita dopo 0 record importati\n";
        return kExitFailed;
    }
}

}  // namespace tessomar::cli
