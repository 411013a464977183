// tessomar-dbf: shows what a dBase table holds. "info" prints its header facts and
// fields, "dump" its records as JSON or CSV, "index" its index files, "seek" the record of
// a key. The table is opened read-only.

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/dbf_index_report.h"
#include "cli/dbf_report.h"
#include "dbf/cpg_file.h"
#include "dbf/dbf_table.h"

namespace {

using namespace tessomar;

constexpr int kExitOk = 0;
constexpr int kExitUnreadable = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "Usage: tessomar-dbf COMMAND [OPTIONS] FILE\n"
    "\n"
    "Shows what a dBase table (.dbf) holds; the table is opened read-only.\n"
    "\n"
    "Commands:\n"
    "  info FILE    header facts, code pages, memo file and fields\n"
    "  dump FILE    the records as JSON or CSV, in file or key order\n"
    "  index FILE   the index files and tags of the table\n"
    "  seek FILE    the record of a key, or the nearest\n"
    "\n"
    "Run tessomar-dbf COMMAND --help for the options of a command.\n";

constexpr const char* kInfoUsage =
    "Usage: tessomar-dbf info FILE\n"
    "\n"
    "Prints the dialect, table level, version byte, language driver, code pages, record\n"
    "counts, record length, memo file and the fields of the table.\n";

constexpr const char* kDumpUsage =
    "Usage: tessomar-dbf dump FILE [--format json|csv] [--deleted] [--codepage CP]\n"
    "                         [--index TAG|FILE.ndx [--from KEY] [--to KEY]]\n"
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
    "  --to KEY           only records whose key is up to KEY or begins with it\n";

constexpr const char* kIndexUsage =
    "Usage: tessomar-dbf index FILE\n"
    "\n"
    "Prints the table's index files (its production .mdx and the .ndx files beside it named\n"
    "after it) with every tag: key expression, key type and length, unique/descending,\n"
    "collation and key count; a tag that cannot be used with the reason.\n";

constexpr const char* kSeekUsage =
    "Usage: tessomar-dbf seek FILE --index TAG|FILE.ndx [--codepage CP] KEY\n"
    "\n"
    "Prints as JSON the first record whose key is KEY (\"match\":\"exact\"), or else the\n"
    "nearest one, the first after KEY or the last record (\"match\":\"nearest\"), with\n"
    "its record number and key. A numeric key is given as a number.\n";

int UsageError(const std::string& message, const char* usage)
{
    std::cerr << "tessomar-dbf: " << message << "\n\n" << usage;
    return kExitUsage;
}

bool WantsHelp(const std::vector<std::string_view>& args)
{
    for (const std::string_view arg : args) {
        if (arg == "--help" || arg == "-h") {
            return true;
        }
    }
    return false;
}

// Opens the table read-only and runs the command; engine failures become exit status 1.
template <typename Command>
int WithTable(const std::string& file, Command command)
{
    try {
        dbf::TDbfTable table;
        // The table resolves relative names against the program's directory; a user
        // means the current one.
        table.SetTableName(std::filesystem::absolute(file).string());
        table.SetReadOnly(true);
        table.Open();
        command(table);
        table.Close();
        return kExitOk;
    } catch (const std::exception& error) {
        std::cout.flush();
        std::cerr << "tessomar-dbf: " << error.what() << '\n';
        return kExitUnreadable;
    }
}

int Info(const std::vector<std::string_view>& args)
{
    if (WantsHelp(args)) {
        std::cout << kInfoUsage;
        return kExitOk;
    }
    if (args.size() != 1 || args[0].starts_with("-")) {
        return UsageError("info takes one table file", kInfoUsage);
    }
    return WithTable(std::string(args[0]),
                     [](dbf::TDbfTable& table) { cli::PrintTableInfo(table, std::cout); });
}

int Dump(const std::vector<std::string_view>& args)
{
    if (WantsHelp(args)) {
        std::cout << kDumpUsage;
        return kExitOk;
    }
    cli::TDumpOptions options;
    std::string file;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--deleted") {
            options.Deleted = true;
        } else if (arg == "--index" || arg == "--from" || arg == "--to") {
            if (i + 1 == args.size()) {
                return UsageError(std::string(arg) + " needs a value", kDumpUsage);
            }
            const std::string value(args[++i]);
            if (arg == "--index") {
                options.Index = value;
            } else {
                (arg == "--from" ? options.From : options.To) = value;
            }
        } else if (arg == "--format" || arg == "--codepage") {
            if (i + 1 == args.size()) {
                return UsageError(std::string(arg) + " needs a value", kDumpUsage);
            }
            const std::string_view value = args[++i];
            if (arg == "--format" && value == "json") {
                options.Format = cli::TDumpFormat::dfJson;
            } else if (arg == "--format" && value == "csv") {
                options.Format = cli::TDumpFormat::dfCsv;
            } else if (arg == "--codepage" && (options.CodePage = dbf::ParseCpgText(value)) != 0) {
                continue;
            } else {
                return UsageError(
                    "unknown " + std::string(arg.substr(2)) + " \"" + std::string(value) + "\"",
                    kDumpUsage);
            }
        } else if (arg.starts_with("-") || !file.empty()) {
            return UsageError("unexpected argument \"" + std::string(arg) + "\"", kDumpUsage);
        } else {
            file = arg;
        }
    }
    if (file.empty()) {
        return UsageError("dump needs a table file", kDumpUsage);
    }
    if (options.Index.empty() && (options.From || options.To)) {
        return UsageError("--from and --to need --index", kDumpUsage);
    }
    return WithTable(
        file, [&](dbf::TDbfTable& table) { cli::DumpTable(table, options, std::cout, std::cerr); });
}

int Index(const std::vector<std::string_view>& args)
{
    if (WantsHelp(args)) {
        std::cout << kIndexUsage;
        return kExitOk;
    }
    if (args.size() != 1 || args[0].starts_with("-")) {
        return UsageError("index takes one table file", kIndexUsage);
    }
    return WithTable(std::string(args[0]),
                     [](dbf::TDbfTable& table) { cli::PrintIndexes(table, std::cout); });
}

int Seek(const std::vector<std::string_view>& args)
{
    if (WantsHelp(args)) {
        std::cout << kSeekUsage;
        return kExitOk;
    }
    std::string index;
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
        table.SetIndexOrder(index);
        cli::PrintSeek(table, codePage, positional[1], std::cout);
    });
}

}  // namespace

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty()) {
        return UsageError("no command given", kUsage);
    }
    const std::vector<std::string_view> rest(args.begin() + 1, args.end());
    if (args[0] == "--help" || args[0] == "-h") {
        std::cout << kUsage;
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
    return UsageError("unknown command \"" + std::string(args[0]) + "\"", kUsage);
}
