// tessomar-dbf: shows what a dBase table holds and changes it. "info" prints its header
// facts and fields, "dump" its records as JSON or CSV, "eval" the value of an expression on
// them, "index" its index files, "seek" the record of a key; these open the table read-only.
// "append", "set", "delete" and "undelete" change records, "create" makes a new table,
// "index add", "index drop" and "reindex" change its indexes; "pack", "zap" and
// "restructure" rebuild one, holding it for themselves.

#include <unistd.h>

#include <charconv>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/dbf_edit.h"
#include "cli/dbf_index_edit.h"
#include "cli/dbf_index_report.h"
#include "cli/dbf_report.h"
#include "cli/expression_report.h"
#include "cli/progress_report.h"
#include "core/version.h"
#include "dbf/cpg_file.h"
#include "dbf/dbf_table.h"

namespace {

using namespace tessomar;

// Exit statuses the commands return through main, so scripts can tell a wrong command line (2)
// from a table or input that failed (1).
constexpr int kExitOk = 0;
constexpr int kExitUnreadable = 1;  // also input that cannot be used
constexpr int kExitUsage = 2;

// Printed on standard output for --help, and on standard error after a message when the command is
// missing or unknown. The command list has to follow the comparisons in main, which do not read
// it.
constexpr const char* kUsage =
    "Usage: tessomar-dbf COMMAND [OPTIONS] FILE\n"
    "\n"
    "Shows what a dBase table (.dbf) holds, reading it only, and changes it.\n"
    "\n"
    "Commands:\n"
    "  info FILE    header facts, code pages, memo file and fields\n"
    "  dump FILE    the records as JSON or CSV, in file or key order\n"
    "  index FILE   the index files and tags of the table\n"
    "  index add FILE TAG EXPR   a new index from a key expression\n"
    "  index drop FILE TAG       removes an index\n"
    "  reindex FILE [TAG]        rebuilds the indexes from the records\n"
    "  seek FILE    the record of a key, or the nearest\n"
    "  eval FILE EXPR\n"
    "               the value of a dBase expression on each record\n"
    "  append FILE  new records from JSON objects\n"
    "  set FILE RECNO FIELD=VALUE...\n"
    "               new values for fields of a record\n"
    "  delete FILE RECNO...    marks records deleted\n"
    "  undelete FILE RECNO...  clears the marks\n"
    "  create FILE --fields LIST\n"
    "               a new, empty table\n"
    "  pack FILE    removes the records marked deleted\n"
    "  zap FILE     removes every record\n"
    "  restructure FILE --fields LIST [--overflow-stars]\n"
    "               new fields for the table, keeping the values of fields by name\n"
    "\n"
    "Options:\n"
    "  --help       prints this help; after a command, the command's options\n"
    "  --version    prints the program's version\n";

constexpr const char* kInfoUsage =
    "Usage: tessomar-dbf info FILE\n"
    "\n"
    "Prints the dialect, table level, version byte, language driver, code pages, record\n"
    "counts, record length, memo file and the fields of the table.\n";

// Dump parses its options by hand, so an option added or renamed there has to be changed here as
// well.
constexpr const char* kDumpUsage =
    "Usage: tessomar-dbf dump FILE [--format json|csv] [--deleted] [--codepage CP]\n"
    "                         [--index TAG|FILE.ndx [--from KEY] [--to KEY]]\n"
    "                         [--filter EXPR]\n"
    "\n"
    "Prints every record that is not marked deleted, as UTF-8 text.\n"
    "\n"
    "  --format json|csv  output format (default json)\n"
    "  --deleted          every record, with its deletion flag\n"
    "  --codepage CP      the code page the table's text is in (e.g. 1252, CP866, UTF-8);\n"
    "                     by default the table's own, or that of a .cpg file beside it\n"
    "  --index NAME       in the key order of a tag of the production index, or of a .ndx\n"
    "                     file (found beside the table)\n"
    "  --from KEY         only records whose key is not below KEY\n"
    "  --to KEY           only records whose key is up to KEY or begins with it\n"
    "  --filter EXPR      only the records for which the dBase expression EXPR is true,\n"
    "                     e.g. 'CITY = \"Roma\" .AND. QTY > 100'\n";

constexpr const char* kIndexUsage =
    "Usage: tessomar-dbf index FILE\n"
    "\n"
    "Prints the table's index files (its production .mdx and the .ndx files beside it named\n"
    "after it) with every tag: key expression, key type and length, unique/descending,\n"
    "collation and key count; a tag that cannot be used with the reason.\n";

constexpr const char* kIndexAddUsage =
    "Usage: tessomar-dbf index add FILE TAG EXPR [--unique] [--distinct] [--descending]\n"
    "                              [--ndx FILE.ndx]\n"
    "\n"
    "Adds the tag TAG to the table's production index (FILE.mdx, made with its first tag)\n"
    "and fills it with the key EXPR, a dBase expression of text or number, of every record.\n"
    "A tag of that name is replaced. With --ndx the index is that .ndx file instead (beside\n"
    "the table, or at that path). The table is opened for itself alone.\n"
    "  --unique       only the first record of each key\n"
    "  --distinct     no key twice: refused when two records not deleted share a key\n"
    "  --descending   from the greatest key down\n";

constexpr const char* kIndexDropUsage =
    "Usage: tessomar-dbf index drop FILE TAG\n"
    "\n"
    "Removes the tag TAG from the production index (the whole file with its last tag), or\n"
    "the .ndx file TAG.\n";

constexpr const char* kReindexUsage =
    "Usage: tessomar-dbf reindex FILE [TAG]\n"
    "\n"
    "Rebuilds every tag of the table's production index from the records, or only TAG (a\n"
    "tag, or a .ndx file). A distinct tag that meets a key twice keeps its old keys and the\n"
    "command fails.\n";

constexpr const char* kSeekUsage =
    "Usage: tessomar-dbf seek FILE --index TAG|FILE.ndx [--codepage CP] KEY\n"
    "\n"
    "Prints as JSON the first record whose key is KEY (\"match\":\"exact\"), or else the\n"
    "nearest one, the first after KEY or the last record (\"match\":\"nearest\"), with\n"
    "its record number and key. A numeric key is given as a number.\n";

constexpr const char* kEvalUsage =
    "Usage: tessomar-dbf eval FILE EXPR [--recno N]\n"
    "\n"
    "Prints the type and length of the dBase expression EXPR on standard error, then for\n"
    "every record that is not marked deleted its number, a tab and the expression's value\n"
    "in dump's text forms. Text fields are read as a --filter reads them: trimmed, and '='\n"
    "matches patterns such as \"Ro*\".\n"
    "\n"
    "  --recno N          record N alone, deleted or not\n";

constexpr const char* kAppendUsage =
    "Usage: tessomar-dbf append FILE [--json OBJECT]\n"
    "\n"
    "Appends a record with the values of a JSON object, {\"FIELD\": value, ...}; without\n"
    "--json, one record for each line of standard input, each line one object. Values are\n"
    "written as dump prints them: text, numbers as numbers or text, dates \"2013-07-05\",\n"
    "date-times \"2013-07-05 14:03:09\", logicals true or false, binary values in hex,\n"
    "null for none. Fields left out stay blank. Prints each new record's number. Other\n"
    "programs and processes may append to the table at the same time.\n";

constexpr const char* kSetUsage =
    "Usage: tessomar-dbf set FILE RECNO FIELD=VALUE...\n"
    "\n"
    "Gives fields of record RECNO new values, in the forms dump prints (FIELD= for no\n"
    "value). A record another program is editing is refused with \"Record locked.\".\n";

constexpr const char* kDeleteUsage =
    "Usage: tessomar-dbf delete|undelete FILE RECNO...\n"
    "\n"
    "Marks the records deleted (they stay in the file until it is packed), or clears the\n"
    "mark.\n";

// The levels named here are repeated in Create's check and its default; the three have to agree.
constexpr const char* kCreateUsage =
    "Usage: tessomar-dbf create FILE --fields LIST [--level 3|4|7|25|30]\n"
    "\n"
    "Creates an empty table with the fields of LIST, e.g.\n"
    "  'NAME C(20), QTY N(8,0), BORN D, NOTE M'\n"
    "each a name, a type letter and, where the type needs one, (LENGTH[,DECIMALS]).\n"
    "Levels: 3 dBase III, 4 dBase IV (default), 7 dBase 7, 25 FoxPro, 30 Visual FoxPro;\n"
    "levels 3 and 4 take the letters C D F L M N. An existing FILE is left alone.\n";

// Returns the status instead of exiting, so a command can end with "return UsageError(...)". The
// message goes to standard error, which leaves standard output free of anything but results.
int UsageError(const std::string& message, const char* usage)
{
    std::cerr << "tessomar-dbf: " << message << "\n\n" << usage;
    return kExitUsage;
}

// Looks at every argument, not just the first, and runs before a command parses them, so "dump
// --bad --help" prints the help instead of an error.
bool WantsHelp(const std::vector<std::string_view>& args)
{
    for (const std::string_view arg : args) {
        if (arg == "--help" || arg == "-h") {
            return true;
        }
    }
    return false;
}

// Prints the usage when the arguments ask for help.
bool ShowsHelp(const std::vector<std::string_view>& args, const char* usage)
{
    if (WantsHelp(args)) std::cout << usage;
    return WantsHelp(args);
}

// How a command opens its table: to read, to change records beside other programs, or for
// itself alone (index changes).
enum TTableAccess { taRead, taWrite, taExclusive };

// Opens the table and runs the command; engine failures and bad input become exit status
// 1, an expression that does not compile (or a record the table lacks) exit status 2.
template <typename Command>
int WithTable(const std::string& file, Command command, TTableAccess access = taRead)
{
    // Both kinds of changing access count as writable; taExclusive differs from taWrite just in
    // the exclusive opening below.
    const bool writable = access != taRead;
    try {
        dbf::TDbfTable table;
        // The table resolves relative names against the program's directory; a user
        // means the current one.
        table.SetTableName(std::filesystem::absolute(file).string());
        // The access settings are made before Open, which is when the table is opened with them.
        table.SetReadOnly(!writable);
        table.SetExclusive(access == taExclusive);
        // Changes reach deleted records too.
        table.SetShowDeleted(writable);
        table.Open();
        // A table can open and still refuse changes. Testing here stops the command before it
        // runs, with the table's own reason, or the code page as the reason when the table gives
        // none.
        if (writable && !table.CanModify()) {
            throw std::runtime_error("the table cannot be changed: " +
                                     (table.DbfFile()->ChangesRefused().empty()
                                          ? std::string("its code page is unknown")
                                          : table.DbfFile()->ChangesRefused()));
        }
        command(table);
        // Closed inside the try block, so a failure while closing also becomes an error message
        // and status 1 instead of passing for success.
        table.Close();
        return kExitOk;
    } catch (const cli::EBadExpression& error) {
        std::cout.flush();
        std::cerr << "tessomar-dbf: " << error.what() << '\n';
        return kExitUsage;
    } catch (const std::exception& error) {
        // Sends out what the command has already printed, so on a shared terminal the message
        // follows the last record. The table itself is gone by now, destroyed as the exception
        // left the try block.
        std::cout.flush();
        std::cerr << "tessomar-dbf: " << error.what() << '\n';
        return kExitUnreadable;
    }
}

// A command that takes one table file and prints what `print` tells of it.
int OneTableCommand(const std::vector<std::string_view>& args, const char* usage,
                    const std::string& command, void (*print)(dbf::TDbfTable&, std::ostream&))
{
    if (WantsHelp(args)) {
        std::cout << usage;
        return kExitOk;
    }
    // These commands have no options besides help, so a word with a leading dash is refused rather
    // than taken as a file name. A file that is really called "-x.dbf" can be given as "./-x.dbf".
    if (args.size() != 1 || args[0].starts_with("-")) {
        return UsageError(command + " takes one table file", usage);
    }
    return WithTable(std::string(args[0]),
                     [print](dbf::TDbfTable& table) { print(table, std::cout); });
}

int Info(const std::vector<std::string_view>& args)
{
    return OneTableCommand(args, kInfoUsage, "info", cli::PrintTableInfo);
}

// Collects options and the file name in whatever order they come, checks how they fit together,
// and opens the table last. A wrong command line is thus reported with status 2 before the file is
// touched.
int Dump(const std::vector<std::string_view>& args)
{
    if (WantsHelp(args)) {
        std::cout << kDumpUsage;
        return kExitOk;
    }
    cli::TDumpOptions options;
    std::string file;
    std::optional<std::string> filter;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--deleted") {
            options.Deleted = true;
        } else if (arg == "--index" || arg == "--from" || arg == "--to") {
            // The value is the next argument, whatever it looks like, so "--from -5" works. The
            // test comes before ++i, which would otherwise step past the end.
            if (i + 1 == args.size()) {
                return UsageError(std::string(arg) + " needs a value", kDumpUsage);
            }
            const std::string value(args[++i]);
            if (arg == "--index") {
                options.Index = value;
            } else {
                (arg == "--from" ? options.From : options.To) = value;
            }
        } else if (arg == "--filter") {
            if (i + 1 == args.size()) return UsageError("--filter needs a value", kDumpUsage);
            filter = args[++i];
        } else if (arg == "--format" || arg == "--codepage") {
            if (i + 1 == args.size()) {
                return UsageError(std::string(arg) + " needs a value", kDumpUsage);
            }
            // One chain serves both options: an accepted value ends in a branch of its own and the
            // rest falls to the error. There substr(2) drops the dashes, so "--format xml" gives:
            // unknown format "xml".
            const std::string_view value = args[++i];
            if (arg == "--format" && value == "json") {
                options.Format = cli::TDumpFormat::dfJson;
            } else if (arg == "--format" && value == "csv") {
                options.Format = cli::TDumpFormat::dfCsv;
            } else if (arg == "--codepage" && (options.CodePage = dbf::ParseCpgText(value)) != 0) {
                // The condition has already stored the code page; 0 is how ParseCpgText's answer
                // shows that the text was not understood.
                continue;
            } else {
                return UsageError(
                    "unknown " + std::string(arg.substr(2)) + " \"" + std::string(value) + "\"",
                    kDumpUsage);
            }
        } else if (arg.starts_with("-") || !file.empty()) {
            // Catches unknown options and also a second file name, since `file` is filled by the
            // first plain argument.
            return UsageError("unexpected argument \"" + std::string(arg) + "\"", kDumpUsage);
        } else {
            file = arg;
        }
    }
    if (file.empty()) {
        return UsageError("dump needs a table file", kDumpUsage);
    }
    // The bounds are compared with index keys, so they mean nothing without an index. This can be
    // tested only after the loop, as --index may come after --from.
    if (options.Index.empty() && (options.From || options.To)) {
        return UsageError("--from and --to need --index", kDumpUsage);
    }
    return WithTable(file, [&](dbf::TDbfTable& table) {
        // The filter is set on the table before the dump starts, so DumpTable works on a table
        // that is already filtered. The records go to standard output and the other stream is for
        // messages.
        if (filter) cli::ApplyFilter(table, *filter);
        cli::DumpTable(table, options, std::cout, std::cerr);
    });
}

int Eval(const std::vector<std::string_view>& args)
{
    if (WantsHelp(args)) {
        std::cout << kEvalUsage;
        return kExitOk;
    }
    cli::TEvalOptions options;
    std::vector<std::string> operands;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Everything but --recno and its value is kept as an operand, and the count is checked
        // after the loop. An unknown option therefore shows up as an operand too many or as a bad
        // file name.
        if (args[i] != "--recno") {
            operands.emplace_back(args[i]);
            continue;
        }
        if (i + 1 == args.size()) return UsageError("--recno needs a value", kEvalUsage);
        const std::string_view value = args[++i];
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), options.RecNo);
        // All three tests are needed: from_chars stops quietly at the first character that is no
        // digit, so "12x" gives 12 with `end` at the x, and it reads "-3" as a number, which the
        // last test refuses.
        if (error != std::errc() || end != value.data() + value.size() || options.RecNo < 1) {
            return UsageError("--recno needs a record number, not \"" + std::string(value) + "\"",
                              kEvalUsage);
        }
    }
    // The expression may begin with '-' (a negated number), the file may not.
    if (operands.size() != 2 || operands[0].starts_with("-")) {
        return UsageError("eval takes a table file and an expression", kEvalUsage);
    }
    options.Expression = operands[1];
    return WithTable(operands[0], [&](dbf::TDbfTable& table) {
        cli::EvaluateExpression(table, options, std::cout, std::cerr);
    });
}

// Progress goes to standard error, so record numbers or other output on standard output can be
// piped on unharmed. The flag tells the report whether a terminal is there to draw a bar on.
cli::TProgressTarget ProgressOnStderr() { return {std::cerr, ::isatty(STDERR_FILENO) == 1}; }

// Parses flags and three plain arguments in any mixture, then builds the index with the table
// opened for this program alone.
int IndexAdd(const std::vector<std::string_view>& args)
{
    if (ShowsHelp(args, kIndexAddUsage)) return kExitOk;
    std::vector<std::string> positional;
    cli::TNewIndex index;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--unique") {
            // The options are bits joined with |=, so they combine: "--unique --descending" sets
            // both, and giving one twice changes nothing.
            index.Options |= dbf::ixUnique;
        } else if (arg == "--distinct") {
            index.Options |= dbf::ixPrimary;
        } else if (arg == "--descending") {
            index.Options |= dbf::ixDescending;
        } else if (arg == "--ndx") {
            if (i + 1 == args.size()) return UsageError("--ndx needs a file", kIndexAddUsage);
            index.NdxFile = args[++i];
        } else if (arg.starts_with("--")) {
            // Just a double dash marks an option here, so a key expression such as "-QTY" still
            // counts as a plain argument.
            return UsageError("unexpected argument \"" + std::string(arg) + "\"", kIndexAddUsage);
        } else {
            positional.emplace_back(arg);
        }
    }
    // Three are wanted with --ndx too. The tag is then still read, but cli::AddIndex uses the file
    // name in its place.
    if (positional.size() != 3) {
        return UsageError("index add takes a table file, a tag and an expression", kIndexAddUsage);
    }
    index.Tag = positional[1];
    index.Expression = positional[2];
    return WithTable(
        positional[0],
        [&](dbf::TDbfTable& table) { cli::AddIndex(table, index, ProgressOnStderr()); },
        taExclusive);
}

int IndexDrop(const std::vector<std::string_view>& args)
{
    if (ShowsHelp(args, kIndexDropUsage)) return kExitOk;
    // The tag may not start with a dash either, so a mistyped option is reported instead of being
    // looked up as an index.
    if (args.size() != 2 || args[0].starts_with("-") || args[1].starts_with("-")) {
        return UsageError("index drop takes a table file and a tag", kIndexDropUsage);
    }
    return WithTable(
        std::string(args[0]),
        [&](dbf::TDbfTable& table) { cli::DropIndex(table, std::string(args[1])); }, taExclusive);
}

int Index(const std::vector<std::string_view>& args)
{
    // The arguments after "add" or "drop". With no arguments nothing is skipped, since stepping
    // past the end of an empty vector is undefined; the call then reaches OneTableCommand, which
    // reports the missing file.
    const std::vector<std::string_view> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
    // The first word decides: "add" and "drop" are taken as subcommands, so a table file of
    // exactly that name has to be given as "./add".
    if (!args.empty() && args[0] == "add") return IndexAdd(rest);
    if (!args.empty() && args[0] == "drop") return IndexDrop(rest);
    return OneTableCommand(args, kIndexUsage, "index", cli::PrintIndexes);
}

int Reindex(const std::vector<std::string_view>& args)
{
    if (ShowsHelp(args, kReindexUsage)) return kExitOk;
    if (args.empty() || args.size() > 2 || args[0].starts_with("-") ||
        (args.size() == 2 && args[1].starts_with("-"))) {
        return UsageError("reindex takes a table file and maybe a tag", kReindexUsage);
    }
    // An empty name tells cli::Reindex to rebuild every index.
    const std::string name = args.size() == 2 ? std::string(args[1]) : std::string();
    return WithTable(
        std::string(args[0]),
        [&](dbf::TDbfTable& table) { cli::Reindex(table, name, ProgressOnStderr()); }, taExclusive);
}

int Seek(const std::vector<std::string_view>& args)
{
    if (WantsHelp(args)) {
        std::cout << kSeekUsage;
        return kExitOk;
    }
    std::string index;
    // Stays 0 when --codepage is not given; a text that ParseCpgText turns into 0 is refused
    // below, so the two cases are not confused.
    core::TCodePage codePage = 0;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--index" || arg == "--codepage") {
            if (i + 1 == args.size()) {
                return UsageError(std::string(arg) + " needs a value", kSeekUsage);
            }
            const std::string_view value = args[++i];
            if (arg == "--index") {
                index = value;
            } else if ((codePage = dbf::ParseCpgText(value)) == 0) {
                return UsageError("unknown codepage \"" + std::string(value) + "\"", kSeekUsage);
            }
        } else if (arg.starts_with("--")) {
            return UsageError("unexpected argument \"" + std::string(arg) + "\"", kSeekUsage);
        } else {
            positional.emplace_back(arg);
        }
    }
    if (positional.size() != 2 || index.empty()) {
        return UsageError("seek needs a table file, --index and a key", kSeekUsage);
    }
    return WithTable(positional[0], [&](dbf::TDbfTable& table) {
        // The order has to be set before the search, which is given the key but no index name.
        table.SetIndexOrder(index);
        cli::PrintSeek(table, codePage, positional[1], std::cout);
    });
}

// Record numbers from the command line; false when one is not a number above 0.
bool ParseRecNos(const std::vector<std::string_view>& args, std::vector<std::int32_t>& recNos)
{
    // Stops at the first bad argument, with the numbers before it already in recNos, so a caller
    // must not use the list after false; both callers end with a usage error. Refused are "12x"
    // (text left over), "+5" (no sign but a minus is read), "0" and 2147483648, which does not fit
    // 32 bits.
    for (const std::string_view arg : args) {
        std::int32_t recNo = 0;
        const auto [end, error] = std::from_chars(arg.data(), arg.data() + arg.size(), recNo);
        if (error != std::errc() || end != arg.data() + arg.size() || recNo < 1) return false;
        recNos.push_back(recNo);
    }
    return true;
}

int Append(const std::vector<std::string_view>& args)
{
    if (ShowsHelp(args, kAppendUsage)) return kExitOk;
    // Optional, so that an empty object text given with --json is still treated as given and does
    // not make the command wait for standard input.
    std::optional<std::string> json;
    std::string file;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--json") {
            if (i + 1 == args.size()) return UsageError("--json needs a value", kAppendUsage);
            json = args[++i];
        } else if (args[i].starts_with("-") || !file.empty()) {
            return UsageError("unexpected argument \"" + std::string(args[i]) + "\"", kAppendUsage);
        } else {
            file = args[i];
        }
    }
    if (file.empty()) return UsageError("append needs a table file", kAppendUsage);
    // Opened for writing but not exclusively, so other programs may use the table while a long
    // input is being read.
    return WithTable(
        file,
        [&](dbf::TDbfTable& table) {
            if (json) {
                cli::AppendRecord(table, *json, std::cout);
            } else {
                cli::AppendRecords(table, std::cin, std::cout);
            }
        },
        taWrite);
}

int Set(const std::vector<std::string_view>& args)
{
    if (ShowsHelp(args, kSetUsage)) return kExitOk;
    std::vector<std::int32_t> recNo;
    // The count is tested first, which guarantees that args[1] exists. ParseRecNos wants a list,
    // so the single number goes in as a list of one and comes back as recNo[0].
    if (args.size() < 3 || !ParseRecNos({args[1]}, recNo)) {
        return UsageError("set takes a table file, a record number and FIELD=VALUE", kSetUsage);
    }
    // Everything after the record number is an assignment, even when it begins with a dash;
    // cli::SetFields checks the form.
    const std::vector<std::string> assignments(args.begin() + 2, args.end());
    return WithTable(
        std::string(args[0]),
        [&](dbf::TDbfTable& table) { cli::SetFields(table, recNo[0], assignments); }, taWrite);
}

int Delete(const std::vector<std::string_view>& args, bool deleted)
{
    if (ShowsHelp(args, kDeleteUsage)) return kExitOk;
    std::vector<std::int32_t> recNos;
    // All numbers are parsed before the table is opened, so "delete T.dbf 3 x" marks nothing, not
    // even record 3.
    if (args.size() < 2 || !ParseRecNos({args.begin() + 1, args.end()}, recNos)) {
        return UsageError("delete and undelete take a table file and record numbers", kDeleteUsage);
    }
    return WithTable(
        std::string(args[0]),
        [&](dbf::TDbfTable& table) { cli::SetDeleted(table, recNos, deleted); }, taWrite);
}

int Create(const std::vector<std::string_view>& args)
{
    if (ShowsHelp(args, kCreateUsage)) return kExitOk;
    std::string file;
    std::optional<std::string> fields;
    // Kept as text until it has been compared with the allowed levels.
    std::string level = "4";
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Both options store the next argument through one assignment. fields.emplace() makes an
        // empty string for it to fill, so `fields` has a value exactly when --fields was given.
        if (arg == "--fields" || arg == "--level") {
            if (i + 1 == args.size()) {
                return UsageError(std::string(arg) + " needs a value", kCreateUsage);
            }
            (arg == "--fields" ? fields.emplace() : level) = args[++i];
        } else if (arg.starts_with("-") || !file.empty()) {
            return UsageError("unexpected argument \"" + std::string(arg) + "\"", kCreateUsage);
        } else {
            file = arg;
        }
    }
    if (file.empty() || !fields) {
        return UsageError("create needs a table file and --fields", kCreateUsage);
    }
    // Comparing whole texts refuses forms such as "04" or "7x", and leaves std::stoi below with
    // nothing it could fail on.
    if (level != "3" && level != "4" && level != "7" && level != "25" && level != "30") {
        return UsageError("unknown level \"" + level + "\"", kCreateUsage);
    }
    // WithTable opens an existing table, so it cannot serve here; this block gives the same
    // message form and the same status for a failure.
    try {
        cli::CreateTableFromList(std::filesystem::absolute(file).string(), *fields,
                                 std::stoi(level));
        return kExitOk;
    } catch (const std::exception& error) {
        std::cerr << "tessomar-dbf: " << error.what() << '\n';
        return kExitUnreadable;
    }
}

// Besides being the help text, this pointer tells Maintain that the command is pack, so main has
// to pass this very constant.
constexpr const char* kPackUsage =
    "Usage: tessomar-dbf pack FILE\n"
    "\n"
    "Removes the records marked deleted, with their memos, and rebuilds the indexes. The\n"
    "table is rebuilt beside itself and takes its place only when complete; no other\n"
    "program may have it open meanwhile.\n";

constexpr const char* kZapUsage =
    "Usage: tessomar-dbf zap FILE\n"
    "\n"
    "Removes every record of the table; no other program may have it open meanwhile.\n";

constexpr const char* kRestructureUsage =
    "Usage: tessomar-dbf restructure FILE --fields LIST [--overflow-stars]\n"
    "\n"
    "Gives the table the fields of LIST (as for create, e.g. 'NAME C(30), QTY N(10,2)').\n"
    "Fields keep the values of the old fields of the same name; new fields start blank.\n"
    "The old table is kept beside the new one as NAME_1.dbf (with its memo file).\n"
    "\n"
    "  --overflow-stars   a number too wide for its new field is stored as asterisks;\n"
    "                     by default it stops the restructuring, leaving the table as it was\n";

// A bar on a terminal while the table is copied; `done` follows the records read.
void ShowProgress(dbf::TDbfTable& table, std::optional<cli::TProgressReport>& report,
                  std::int32_t& done)
{
    // The callback keeps references to the caller's variables, so they must live as long as the
    // table may call it. The report is made at the first call, because the total arrives with it.
    table.OnRestructureProgress = [&report, &done](std::int32_t recNo, std::int32_t total) {
        if (!report) report.emplace(std::cerr, ::isatty(STDERR_FILENO) != 0, total);
        done = recNo;
        report->Update(recNo);
    };
}

// Shared by pack, zap and restructure, which take one file, show the same progress and fail in the
// same way. `restructure` turns on the two extra options; the usage text tells the other two
// commands apart.
int Maintain(const std::vector<std::string_view>& args, const char* usage, bool restructure)
{
    if (ShowsHelp(args, usage)) return kExitOk;
    std::string file;
    std::optional<std::string> fields;
    // Refusing is the default, so a number that does not fit its new field stops the work unless
    // --overflow-stars was asked for.
    auto overflow = dbf::noRefuse;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // For pack and zap these two tests fail, so "pack T.dbf --fields X" ends in the branch for
        // unexpected arguments.
        if (restructure && arg == "--fields") {
            if (i + 1 == args.size()) return UsageError("--fields needs a value", usage);
            fields = args[++i];
        } else if (restructure && arg == "--overflow-stars") {
            overflow = dbf::noAsterisks;
        } else if (arg.starts_with("-") || !file.empty()) {
            return UsageError("unexpected argument \"" + std::string(arg) + "\"", usage);
        } else {
            file = arg;
        }
    }
    if (file.empty() || (restructure && !fields)) {
        return UsageError(
            restructure ? "restructure needs a table file and --fields" : "a table file is needed",
            usage);
    }
    // Declared outside the try block for two reasons: the handler below needs them to end the bar,
    // and they outlive the table, whose callback refers to them.
    std::optional<cli::TProgressReport> report;
    std::int32_t done = 0;
    try {
        dbf::TDbfTable table;
        table.SetTableName(std::filesystem::absolute(file).string());
        ShowProgress(table, report, done);
        if (restructure) {
            // Gets the table named but closed, since the function opens and closes it by itself.
            cli::RestructureTableFromList(table, *fields, overflow);
        } else {
            // Set before Open, so that the table is held alone from the start.
            table.SetExclusive(true);
            table.Open();
            // Compares pointers, not texts: true when main passed kPackUsage itself. Any other
            // usage text leads to Zap, which removes every record, so a new command needs a branch
            // of its own here.
            if (usage == kPackUsage) {
                table.PackTable();
            } else {
                table.Zap();
            }
            table.Close();
        }
        if (report) report->Stop(done);
        return kExitOk;
    } catch (const std::exception& error) {
        // Ends the bar before the message is written, as both go to standard error. `report` is
        // empty when the failure came before any progress.
        if (report) report->Stop(done);
        std::cerr << "tessomar-dbf: " << error.what() << '\n';
        return kExitUnreadable;
    }
}

}  // namespace

// Picks the command by its first argument and gives it the remaining ones; the command's status
// becomes the exit status of the program.
int main(int argc, char** argv)
{
    // Has to come before any input or output. After it the C++ streams keep their own buffers, so
    // printf and std::cout must not be mixed.
    std::ios::sync_with_stdio(false);
    // The views point into argv, which lasts as long as the program, so commands may pass them on
    // without copying.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty()) {
        return UsageError("no command given", kUsage);
    }
    // Formed after the empty check, because begin() + 1 needs at least one argument.
    const std::vector<std::string_view> rest(args.begin() + 1, args.end());
    if (args[0] == "--help" || args[0] == "-h") {
        std::cout << kUsage;
        return kExitOk;
    }
    if (args[0] == "--version") {
        std::cout << core::VersionText("tessomar-dbf") << '\n';
        return kExitOk;
    }
    if (args[0] == "info") {
        return Info(rest);
    }
    if (args[0] == "dump") {
        return Dump(rest);
    }
    if (args[0] == "index") {
        return Index(rest);
    }
    if (args[0] == "seek") {
        return Seek(rest);
    }
    if (args[0] == "eval") {
        return Eval(rest);
    }
    if (args[0] == "append") return Append(rest);
    if (args[0] == "set") return Set(rest);
    // The two commands share their parsing and differ in the flag, true for delete and false for
    // undelete.
    if (args[0] == "delete" || args[0] == "undelete") return Delete(rest, args[0] == "delete");
    if (args[0] == "create") return Create(rest);
    // The usage constant also selects the work in Maintain, so these two lines must not swap or
    // share it.
    if (args[0] == "pack") return Maintain(rest, kPackUsage, false);
    if (args[0] == "zap") return Maintain(rest, kZapUsage, false);
    if (args[0] == "restructure") return Maintain(rest, kRestructureUsage, true);
    if (args[0] == "reindex") return Reindex(rest);
    return UsageError("unknown command \"" + std::string(args[0]) + "\"", kUsage);
}
