/*
 * Prints a text report on the index files of an open table. PrintIndexes first opens the .ndx
 * files found beside the table, then walks the table's list of index files and hands each to
 * PrintIndexFile. Counting keys works on the selected tag, so the printing moves the selection and
 * puts it back at the end. Files and tags that cannot be used are reported with their reason and
 * do not stop the rest.
 */
#include "cli/dbf_index_report.h"

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "core/text.h"
#include "dbf/collation.h"

namespace tessomar::cli {

namespace {

namespace fs = std::filesystem;
using dbf::TIndexFile;

std::string CollationName(const TIndexFile& index)
{
    // The binary order is tested apart from the tables; a collation found in neither is shown as
    // "unknown".
    if (index.Collation() == dbf::BINARY_COLLATION) return "binary";
    for (const dbf::TCollationTableInfo& info : dbf::CollationTables()) {
        if (info.Table == index.Collation()) return std::string(info.Name);
    }
    return "unknown";
}

std::string KeyTypeText(const dbf::TIndexTagInfo& info)
{
    // There is no default case, so compilers that warn about unhandled enumerators can point out a
    // new key kind.
    switch (info.KeyKind) {
        case dbf::ikCharacter:
            return "character";
        case dbf::ikDouble:
            return "numeric (double)";
        case dbf::ikBcd:
            return "numeric (packed decimal)";
    }
    return {};
}

// The .ndx files beside the table whose names begin with the table's.
std::vector<std::string> NdxFilesBeside(const std::string& tablePath)
{
    const fs::path table(tablePath);
    // Both sides are compared in upper case, so cust.dbf finds Cust_City.NDX; the path stored
    // keeps its own spelling.
    const std::string stem = core::AsciiUpperCase(table.stem().string());
    std::vector<std::string> files;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(table.parent_path(), error)) {
        const std::string name = core::AsciiUpperCase(entry.path().filename().string());
        if (entry.is_regular_file(error) && name.starts_with(stem) &&
            core::AsciiUpperCase(entry.path().extension().string()) == ".NDX") {
            files.push_back(entry.path().string());
        }
    }
    // Directory order is unspecified; sorting keeps the report the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

void PrintIndexFile(TIndexFile& index, bool production, std::ostream& out)
{
    out << "index file: " << index.FileName();
    if (index.IsMdx()) {
        out << (production ? " (production index, " : " (")
            << (index.IndexVersion() == core::xBaseVII ? "dBase 7" : "dBase IV") << " tags)";
    } else {
        out << " (single index)";
    }
    out << "\n  collation: " << CollationName(index) << '\n';
    const int selected = index.SelectedIndex();
    for (int tag = 0; tag < index.TagCount(); ++tag) {
        const dbf::TIndexTagInfo& info = index.TagInfo(tag);
        out << "  " << (index.IsMdx() ? "tag " + info.Name : std::string("index")) << '\n';
        out << "    expression: " << info.Expression << '\n';
        if (!info.Error.empty()) {
            out << "    unusable: " << info.Error << '\n';
            // An unusable tag has its name, expression and reason printed; key, order and count
            // are left out.
            continue;
        }
        out << "    key: " << KeyTypeText(info) << ", " << info.KeyLength << " bytes\n";
        out << "    order: " << (info.Descending ? "descending" : "ascending")
            << (info.Unique == dbf::iuUnique ? ", unique"
                                             : (info.Unique == dbf::iuDistinct ? ", distinct" : ""))
            << '\n';
        // CountKeys takes no tag, so the tag must be selected first.
        index.SelectIndex(tag);
        out << "    keys: " << index.CountKeys() << '\n';
    }
    index.SelectIndex(selected);
}

}  // namespace

void PrintIndexes(dbf::TDbfTable& table, std::ostream& out)
{
    dbf::TDbfFile& file = *table.DbfFile();
    for (const std::string& ndx : NdxFilesBeside(file.FileName())) {
        // One file that fails to open is noted and the loop goes on with the next.
        try {
            table.OpenIndexFile(ndx);
        } catch (const std::exception& error) {
            out << "index file: " << ndx << "\n  cannot be opened: " << error.what() << '\n';
        }
    }
    for (const auto& index : file.IndexFiles()) {
        // The production index is recognised by being the same object as MdxFile, not by its name.
        PrintIndexFile(*index, index.get() == file.MdxFile(), out);
    }
    if (file.IndexFiles().empty()) out << "no index files\n";
    if (const std::string refused = file.ChangesRefused(); !refused.empty()) {
        out << "changes refused: " << refused << '\n';
    }
}

}  // namespace tessomar::cli
