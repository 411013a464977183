#include "importer/connection_list.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "sdf/delimited_dataset.h"
#include "sdf/delimited_format.h"
#include "sdf/sdf_format.h"
#include "sdf/text_file.h"

namespace tessomar::importer {

namespace fs = std::filesystem;

namespace {

constexpr char kServersFile[] = "servers.csv";
constexpr char kOwnFolder[] = "tessomar";

fs::path HomeDirectory()
{
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

// An XDG base directory: the variable's value when it is an absolute path (relative ones
// are ignored, as the XDG rules ask), else the default below the home directory.
fs::path BaseDirectory(const char* variable, const fs::path& homeRelativeDefault)
{
    if (const char* value = std::getenv(variable); value && fs::path(value).is_absolute())
        return value;
    return HomeDirectory() / homeRelativeDefault;
}

// `<base>/tessomar`, created owner-only when missing.
fs::path OwnDirectory(const fs::path& base)
{
    const fs::path dir = base / kOwnFolder;
    std::error_code error;
    if (!fs::exists(dir, error) && fs::create_directories(dir, error))
        fs::permissions(dir, fs::perms::owner_all, error);
    return dir;
}

// The file holds nothing but blanks (or nothing at all).
bool IsBlankFile(const std::string& fileName)
{
    const std::vector<std::string> lines = sdf::ReadLines(fileName);
    return std::all_of(lines.begin(), lines.end(),
                       [](const std::string& line) { return sdf::IsBlankLine(line); });
}

// The connection a new list starts with, as a line of the list.
std::string DefaultConnectionLine(const std::string& database)
{
    const std::vector<std::string> values{"SQLite locale", "", "0", "", "", database, "sqlite"};
    std::vector<int> widths;
    for (const std::string& value : values) widths.push_back(std::max<int>(value.size(), 1));
    sdf::TRecordImage record(std::make_shared<const sdf::TImageLayout>(widths));
    record.Reset(' ');
    for (size_t i = 0; i < values.size(); ++i) record.WriteField(static_cast<int>(i), values[i]);
    return sdf::RecordToLine(record, sdf::TDelimitedOptions{});
}

[[noreturn]] void RefuseList(const std::string& fileName, const std::string& reason)
{
    throw EServersFileRefused("Il file delle connessioni \"" + fileName + "\" " + reason +
                              ": per sicurezza non viene usato.");
}

// Whether the list exists. A list that is a link, not a regular file or someone else's
// is refused: it holds passwords, and the program rewrites it. One that others may read
// (written by an older version) is made owner-only, since the rewrite on close keeps the
// file's bits.
bool SecureExistingList(const std::string& fileName)
{
    switch (sdf::RestrictToOwner(fileName, kServersFileMode)) {
        case sdf::rrMissing:
            return false;
        case sdf::rrLink:
            RefuseList(fileName, "è un collegamento simbolico");
        case sdf::rrNotRegular:
            RefuseList(fileName, "non è un file normale");
        case sdf::rrForeign:
            RefuseList(fileName, "appartiene a un altro utente");
        case sdf::rrRestricted:
            break;
    }
    return true;
}

// The folder the programs are installed into (/usr/bin for the package): shared by every
// user, so no one's list belongs there, though root could write it.
bool IsInstalledProgramsFolder(const fs::path& dir)
{
    std::error_code error;
    return fs::equivalent(dir, TESSOMAR_INSTALL_BINDIR, error);
}

}  // namespace

fs::path ServersFilePath(const fs::path& executableDir)
{
    if (const char* file = std::getenv(kServersFileVariable); file && *file) return file;
    std::error_code error;
    if (fs::is_directory(executableDir, error) && ::access(executableDir.c_str(), W_OK) == 0 &&
        !IsInstalledProgramsFolder(executableDir))
        return executableDir / kServersFile;
    return OwnDirectory(BaseDirectory("XDG_CONFIG_HOME", ".config")) / kServersFile;
}

fs::path ExecutableDirectory()
{
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::current_path() : self.parent_path();
}

fs::path DefaultDatabasePath()
{
    return OwnDirectory(BaseDirectory("XDG_DATA_HOME", ".local/share")) / "tessomar.db";
}

void PrepareServersFile(const fs::path& fileName, const fs::path& defaultDatabase)
{
    const std::string name = fileName.string();
    sdf::RemoveStaleTemporaryFiles(name);
    if (!SecureExistingList(name) || IsBlankFile(name)) {
        const std::vector<std::string> columns{"descr", "host",     "port",  "user",
                                               "pass",  "database", "dbtype"};
        sdf::WriteLinesAtomically(name,
                                  {sdf::HeaderFromSchema(columns, sdf::kDefaultDelimiter),
                                   DefaultConnectionLine(defaultDatabase.string())},
                                  kServersFileMode);
    }
}

std::optional<TConnectionRecord> FindConnection(const fs::path& fileName, const std::string& name)
{
    sdf::TDelimitedDataSet list;
    list.SetFileName(fileName.string());
    list.SetFileMustExist(true);
    list.SetReadOnly(true);
    list.SetFirstLineAsSchema(true);
    list.Open();
    for (list.First(); !list.Eof(); list.Next()) {
        if (list.FieldByName("descr").AsString() == name) return ConnectionRecordOf(list);
    }
    return std::nullopt;
}

TConnectionRecord ConnectionRecordOf(const dataset::TDataSet& list)
{
    const auto text = [&list](const char* column) { return list.FieldByName(column).AsString(); };
    return TConnectionRecord{text("descr"), text("host"),     text("port"),  text("user"),
                             text("pass"),  text("database"), text("dbtype")};
}

void ApplyConnection(const TConnectionRecord& record, sql::TZConnection& connection)
{
    connection.Disconnect();
    connection.HostName = record.Host;
    connection.User = record.User;
    connection.Password = record.Pass;
    connection.Database = record.Database;
    connection.Port = dataset::StrToInt(record.Port);
    connection.Protocol = record.DbType;
}

}  // namespace tessomar::importer
